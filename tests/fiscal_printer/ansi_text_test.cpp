// The object's texts pass through the ANSI code page, 1251, and reach the
// register as the driver's 1251-to-866 table makes them, whatever the
// session carries them in between.

#include <windows.h>

#include <string>

#include "PrinterFixture.h"
#include "TavroText.h"

namespace {

// The 1251 bytes of a chunk as the client's UTF-16 text.
std::wstring WideOf1251(const std::string& ansi)
{
    std::wstring wide(ansi.size(), L'\0');
    const int units = ::MultiByteToWideChar(1251, 0, ansi.data(), static_cast<int>(ansi.size()),
                                            &wide[0], static_cast<int>(wide.size()));
    wide.resize(units > 0 ? static_cast<std::size_t>(units) : 0);
    return wide;
}

TEST_F(PrinterTest, EveryAnsiCharacterReachesTheRegisterAsTheDriverMakesIt)
{
    OpenPrinter();
    // The display takes 20 characters: the upper half of 1251 in chunks.
    for (int first = 0x80; first < 0x100; first += 20) {
        std::string ansi;
        for (int byte = first; byte < first + 20 && byte < 0x100; ++byte)
            if (byte != 0x98) ansi += static_cast<char>(byte); // no character in 1251
        const std::wstring wide = WideOf1251(ansi);
        ASSERT_EQ(wide.size(), ansi.size()) << first;
        std::string expected = ansi;
        ASSERT_TRUE(TavroText::ToDeviceText(expected.c_str(), &expected[0]));
        ASSERT_EQ(printer.DisplayLine(Text(wide.c_str()).get(), VARIANT_FALSE, VARIANT_FALSE), S_OK)
            << first;
        const Bytes& sent = port.Last().data;
        ASSERT_GE(sent.size(), expected.size());
        EXPECT_EQ(
            std::string(sent.end() - static_cast<std::ptrdiff_t>(expected.size()), sent.end()),
            expected)
            << first;
    }
}

} // namespace

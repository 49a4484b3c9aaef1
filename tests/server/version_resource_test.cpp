// The version resource of VUDAdaza.dll, as installers and the file
// properties read it: Russian, code page 1251.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServerLibrary.h"

namespace {

// Reads the library's version resource the way a client does: load the whole resource into a
// buffer, then query it by path. The fixed numeric block, the translation table and the string
// table are checked in turn, and they must agree with each other. Each query returns a pointer
// into that buffer, so it has to outlive every value read here.
TEST(VersionResourceTest, RussianVersionResource)
{
    const std::wstring path = ServerPath();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_NE(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(3, 2));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(26, 21));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // Four bytes are exactly one language and code page pair, so a second translation would fail
    // here.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0419);
    EXPECT_EQ(translation[1], 1251);

    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"FileVersion", L"2.3.21.26"},
        {L"ProductVersion", L"1.0.0.0"},
        {L"OriginalFilename", L"VUDAdaza.dll"},
    };
    for (const auto& [name, expected] : strings) {
        wchar_t* value = nullptr;
        // The table name is the translation pair in hex: 0x0419, then 1251 as 0x04E3. Change one
        // and the other must follow.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\041904e3\\") + name;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
        EXPECT_EQ(std::wstring(value), expected);
    }
    // The descriptions are Russian text, stored as UTF-16.
    wchar_t* description = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\041904e3\\FileDescription",
                               reinterpret_cast<void**>(&description), &length));
    // The escapes spell a word stem, so any Russian ending matches, and the source file's encoding
    // doesn't matter.
    EXPECT_NE(std::wstring(description).find(L"\u0444\u0438\u0441\u043a\u0430\u043b\u044c\u043d"),
              std::wstring::npos);
}

} // namespace

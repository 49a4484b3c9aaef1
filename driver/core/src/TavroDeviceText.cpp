// Text conversion to the register's character set: Windows-1251 in, code
// page 866 out, whatever the code pages of the system.
#include <cstring>

#include "TavroCodePages.h"
#include "TavroDriver.h"
#include "TavroText.h"

namespace {

static_assert(kTavroAnsiCodePage == 1251 && kTavroDeviceCodePage == 866,
              "the table below maps Windows-1251 to code page 866");

// Windows-1251 bytes 0x80..0xFF as code page 866 has them (the lower half is
// ASCII in both). The platform's conversion gave the same bytes, best-fit
// substitutes included (typographic quotes to ASCII quotes, dashes to '-');
// a character 866 has nothing close to becomes '?'. A fixed table keeps the
// conversion off the platform, so it is the same on every system and in the
// native builds.
constexpr unsigned char kAnsiToDevice[128] = {
    0x3F, 0x3F, 0x27, 0x3F, 0x22, 0x3A, 0xC5, 0xD8, // 80
    0x3F, 0x25, 0x3F, 0x3C, 0x3F, 0x3F, 0x3F, 0x3F, // 88
    0x3F, 0x27, 0x27, 0x22, 0x22, 0x07, 0x2D, 0x2D, // 90
    0x3F, 0x54, 0x3F, 0x3E, 0x3F, 0x3F, 0x3F, 0x3F, // 98
    0xFF, 0xF6, 0xF7, 0x3F, 0xFD, 0x3F, 0xB3, 0x15, // A0
    0xF0, 0x63, 0xF2, 0x3C, 0xBF, 0x2D, 0x52, 0xF4, // A8
    0xF8, 0x2B, 0x3F, 0x3F, 0x3F, 0xE7, 0x14, 0xFA, // B0
    0xF1, 0xFC, 0xF3, 0x3E, 0x3F, 0x3F, 0x3F, 0xF5, // B8
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, // C0
    0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, // C8
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, // D0
    0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, // D8
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, // E0
    0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, // E8
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, // F0
    0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, // F8
};

} // namespace

bool TTavroDriver::ToDeviceText(const char* source, char* destination)
{
    if (!source || !destination) return false;
    if (destination != source) std::memmove(destination, source, std::strlen(source) + 1);
    TavroText::ReplaceMissingDeviceChars(destination);
    for (; *destination; ++destination) {
        const auto byte = static_cast<unsigned char>(*destination);
        if (byte >= 0x80) *destination = static_cast<char>(kAnsiToDevice[byte - 0x80]);
    }
    return true;
}

void TTavroDriver::BytesToDigits(const std::uint8_t* bytes, char* destination,
                                 std::size_t byteCount)
{
    TavroText::BytesToDigits(bytes, destination, byteCount);
}

void TTavroDriver::DigitsToBytes(const char* digits, std::uint8_t* destination,
                                 std::size_t digitCount)
{
    TavroText::DigitsToBytes(digits, destination, digitCount);
}

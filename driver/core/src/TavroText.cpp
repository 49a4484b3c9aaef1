/*
 * Converts digits to and from packed BCD, replaces single characters in place and tests or
 * measures text, working only on the caller's memory and keeping no state.
 */
#include "TavroText.h"

namespace TavroText {

void ReplaceMissingDeviceChars(char* text)
{
    for (; *text; ++text) {
        // Without the cast, a signed char would be negative for these bytes and match no case.
        switch (static_cast<unsigned char>(*text)) {
            case 0xB3: *text = 'i'; break;
            case 0xB2: *text = 'I'; break;
            case 0xB9: *text = 'N'; break;
            default: break;
        }
    }
}

// destination must hold 2 * byteCount + 1 characters.
void BytesToDigits(const std::uint8_t* bytes, char* destination, std::size_t byteCount)
{
    // A half above 9 does not occur in packed BCD; it is written as the
    // character after '9' so the output keeps two characters per byte.
    for (std::size_t i = 0; i < byteCount; ++i) {
        *destination++ = static_cast<char>('0' + (bytes[i] >> 4));
        *destination++ = static_cast<char>('0' + (bytes[i] & 0x0F));
    }
    *destination = '\0';
}

namespace {

std::uint8_t DigitValue(char c)
{
    return (c >= '0' && c <= '9') ? static_cast<std::uint8_t>(c - '0') : 0;
}

} // namespace

// An odd count leaves the last low half zero: "123" becomes 0x12 0x30.
void DigitsToBytes(const char* digits, std::uint8_t* destination, std::size_t digitCount)
{
    for (std::size_t i = 0; i < digitCount; i += 2) {
        const std::uint8_t high = DigitValue(digits[i]) & 0x0F;
        const std::uint8_t low = (i + 1 < digitCount) ? (DigitValue(digits[i + 1]) & 0x0F) : 0;
        *destination++ = static_cast<std::uint8_t>((high << 4) | low);
    }
}

bool StartsWithSixDigits(const char* text)
{
    if (!text) return false;
    // The terminator is below '0', so a short text fails there and is not read further.
    for (int i = 0; i < 6; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

std::size_t BoundedLength(const char* text, std::size_t limit)
{
    // The limit is tested before the character is read: with limit 3, "abcdef" gives 4 and text[4]
    // is not touched.
    std::size_t length = 0;
    while (length <= limit && text[length] != '\0') ++length;
    return length;
}

} // namespace TavroText

// Pure text and digit encodings of the register protocol.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TavroText {

// The register's character set has no byelorussian-ukrainian i (0xB3, 0xB2
// in Windows-1251) and no numero sign (0xB9); they are sent as i, I and N.
// Runs over a zero-terminated text in place.
void ReplaceMissingDeviceChars(char* text);

// Replaces the three Windows-1251 characters the register lacks
// (ReplaceMissingDeviceChars) and converts 1251 to 866 (TavroDeviceText.cpp).
// destination holds at least strlen(source) + 1 bytes and may be source.
// false when either pointer is null.
bool ToDeviceText(const char* source, char* destination);

// Two digits per packed-BCD byte, high half first, then a zero byte.
void BytesToDigits(const std::uint8_t* bytes, char* destination, std::size_t byteCount);
// One packed-BCD byte per two characters (digitCount even); a character
// that is not a digit counts as 0.
void DigitsToBytes(const char* digits, std::uint8_t* destination, std::size_t digitCount);

// True when text has at least six characters and the first six are digits.
bool StartsWithSixDigits(const char* text);

// Length of a zero-terminated text, looking at no more than limit + 1
// characters: a result above limit means "longer than limit".
std::size_t BoundedLength(const char* text, std::size_t limit);

} // namespace TavroText

// Pure text and digit encodings of the register protocol.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TavroText {

// The register's character set has no byelorussian-ukrainian i (0xB3, 0xB2
// in Windows-1251) and no numero sign (0xB9); they are sent as i, I and N.
// Runs over a zero-terminated text in place.
void ReplaceMissingDeviceChars(char* text);

void BytesToDigits(const std::uint8_t* bytes, char* destination, std::size_t byteCount);
void DigitsToBytes(const char* digits, std::uint8_t* destination, std::size_t digitCount);

// True when text has at least six characters and the first six are digits.
bool StartsWithSixDigits(const char* text);

// Length of a zero-terminated text, looking at no more than limit + 1
// characters: a result above limit means "longer than limit".
std::size_t BoundedLength(const char* text, std::size_t limit);

} // namespace TavroText

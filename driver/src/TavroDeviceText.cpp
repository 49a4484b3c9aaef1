// Text conversion to the register's character set: Windows-1251 in, code
// page 866 out, whatever the code pages of the system.
#include <windows.h>

#include <cstring>

#include "TavroCodePages.h"
#include "TavroDriver.h"
#include "TavroText.h"

namespace {

// Both code pages have one byte per character, so a piece converts to a
// piece of the same length; pieces keep the work off the heap.
constexpr int kPiece = 64;

bool ConvertPiece(char* text, int length)
{
    wchar_t wide[kPiece];
    if (MultiByteToWideChar(kTavroAnsiCodePage, 0, text, length, wide, kPiece) != length)
        return false;
    // Characters 866 lacks become '?'.
    return WideCharToMultiByte(kTavroDeviceCodePage, 0, wide, length, text, length, nullptr,
                               nullptr) == length;
}

} // namespace

bool TTavroDriver::ToDeviceText(const char* source, char* destination)
{
    if (!source || !destination) return false;
    if (destination != source) std::memmove(destination, source, std::strlen(source) + 1);
    TavroText::ReplaceMissingDeviceChars(destination);
    for (std::size_t left = std::strlen(destination); left > 0;) {
        const int piece = left < static_cast<std::size_t>(kPiece) ? static_cast<int>(left) : kPiece;
        if (!ConvertPiece(destination, piece)) return false;
        destination += piece;
        left -= static_cast<std::size_t>(piece);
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

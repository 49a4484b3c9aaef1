// Text conversion to the register's character set. The register prints in
// the OEM code page (866 beside Windows-1251).
#include <windows.h>

#include <cstring>

#include "TavroDriver.h"
#include "TavroText.h"

bool TTavroDriver::ToDeviceText(const char* source, char* destination)
{
    if (!source || !destination) return false;
    if (destination != source) std::memmove(destination, source, std::strlen(source) + 1);
    TavroText::ReplaceMissingDeviceChars(destination);
    return CharToOemA(destination, destination) != FALSE;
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

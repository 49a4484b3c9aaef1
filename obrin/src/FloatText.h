#pragma once
// Text forms of floating values, shared by AnsiString and UnicodeString.
// The result is ASCII with '.' as decimal point; the callers put their
// delimiter in its place.

#include <Obrin/StringTypes.h>

#include <string>

namespace Obrin {
namespace core {

std::string FloatText(long double value, bool isLongDouble, StringFloatFormat format,
                      unsigned width, unsigned precision);

// The C library's current decimal point (strtod reads it).
char CDecimalPoint();

} // namespace core
} // namespace Obrin

// AnsiString number conversions in both directions.

#include "FloatText.h"
#include "StringCore.h"

#include <cstdlib>

namespace Obrin {

namespace {
// Converts numbers to text and back. Integers go through Core in both directions. Floating-point
// values are formatted by FloatText and parsed by strtod, both of which use the C library's
// decimal point, so the caller's delimiter is swapped in after formatting and swapped out before
// parsing. The ToString overloads that return a string fill a local one through the overloads with
// an `out` parameter. The Def variants call the raising conversion and turn its exception into the
// default value.
typedef core::Core<core::AnsiTraits> Ops;

// Formats into a local string and assigns `out` last, so an exception on the way leaves `out`
// unchanged.
void FloatToString(AnsiString& out, long double value, bool isLongDouble, StringFloatFormat format,
                   unsigned width, unsigned precision, char delimiter)
{
    const std::string text = core::FloatText(value, isLongDouble, format, width, precision);
    // printf writes the C library's decimal point ('.' unless a caller
    // changed the C locale).
    const char point = core::CDecimalPoint();
    AnsiString result(text.c_str(), static_cast<unsigned long>(text.size()));
    // The first decimal point found is replaced and the loop ends. With delimiter ',' the text
    // "3.5" matches at index 1 and becomes "3,5"; a text without a point, such as "42", passes
    // through unchanged.
    for (unsigned long i = 0; i < result.Length(); ++i)
        if (result[i] == point || result[i] == '.') {
            result.Replace(i, delimiter);
            break;
        }
    out = result;
}
} // namespace

void AnsiString::ToString(AnsiString& out, int value, int radix, unsigned width)
{
    Ops::SignedToString(out, value, radix, width);
}
void AnsiString::ToString(AnsiString& out, long value, int radix, unsigned width)
{
    Ops::SignedToString(out, value, radix, width);
}
void AnsiString::ToString(AnsiString& out, unsigned int value, int radix, unsigned width)
{
    Ops::UnsignedToString(out, value, radix, width);
}
void AnsiString::ToString(AnsiString& out, unsigned long value, int radix, unsigned width)
{
    Ops::UnsignedToString(out, value, radix, width);
}
AnsiString AnsiString::ToString(int value, int radix, unsigned width)
{
    AnsiString s;
    ToString(s, value, radix, width);
    return s;
}
AnsiString AnsiString::ToString(long value, int radix, unsigned width)
{
    AnsiString s;
    ToString(s, value, radix, width);
    return s;
}
AnsiString AnsiString::ToString(unsigned int value, int radix, unsigned width)
{
    AnsiString s;
    ToString(s, value, radix, width);
    return s;
}
AnsiString AnsiString::ToString(unsigned long value, int radix, unsigned width)
{
    AnsiString s;
    ToString(s, value, radix, width);
    return s;
}

void AnsiString::ToString(AnsiString& out, double value, StringFloatFormat format, unsigned width,
                          unsigned precision, char delimiter)
{
    FloatToString(out, value, false, format, width, precision, delimiter);
}
void AnsiString::ToString(AnsiString& out, float value, StringFloatFormat format, unsigned width,
                          unsigned precision, char delimiter)
{
    // The cast selects the double overload; widening a float to double is exact, so no digits are
    // lost here.
    ToString(out, static_cast<double>(value), format, width, precision, delimiter);
}
void AnsiString::ToString(AnsiString& out, long double value, StringFloatFormat format,
                          unsigned width, unsigned precision, char delimiter)
{
    // `true` tells FloatText that the value arrived as a long double; the double overload passes
    // `false` although the parameter type is the same.
    FloatToString(out, value, true, format, width, precision, delimiter);
}
AnsiString AnsiString::ToString(double value, StringFloatFormat format, unsigned width,
                                unsigned precision, char delimiter)
{
    AnsiString s;
    ToString(s, value, format, width, precision, delimiter);
    return s;
}
AnsiString AnsiString::ToString(float value, StringFloatFormat format, unsigned width,
                                unsigned precision, char delimiter)
{
    AnsiString s;
    ToString(s, value, format, width, precision, delimiter);
    return s;
}
AnsiString AnsiString::ToString(long double value, StringFloatFormat format, unsigned width,
                                unsigned precision, char delimiter)
{
    AnsiString s;
    ToString(s, value, format, width, precision, delimiter);
    return s;
}

AnsiString AnsiString::StringOf(char c, unsigned long count)
{
    AnsiString s;
    // Appends to `items` directly without DropText. That is correct only because `s` is new and
    // has no cached text yet. A `count` of 0 gives an empty string.
    for (unsigned long i = 0; i < count; ++i) s.items.Append(c);
    return s;
}

AnsiString AnsiString::Space(unsigned long count)
{
    return StringOf(' ', count);
}

int AnsiString::ToInt() const
{
    return Ops::ToInt(*this);
}

int AnsiString::ToIntDef(int def) const
{
    try {
        return ToInt();
    } catch (...) {
        // Reached for any C++ exception, not just for text that is no number. A caller cannot tell
        // `def` from a text that really holds that value.
        return def;
    }
}

int AnsiString::ToHexInt() const
{
    return Ops::ToHexInt(*this);
}

int AnsiString::ToHexIntDef(int def) const
{
    try {
        return ToHexInt();
    } catch (...) {
        return def;
    }
}

// Works on a terminated local copy because strtod needs contiguous text. With delimiter ',' the
// text "3,5" is copied as "3.5" with `used` 3, strtod stops at buffer + 3, and 3.5 is returned.
// For "3,5x" `used` is 4 but strtod still stops at 3, so the check raises.
double AnsiString::ToDouble(char delimiter) const
{
    char buffer[50];
    unsigned long used = 0;
    // A text longer than the 49-character copy cannot be consumed whole.
    OBRIN_CHECKC_TEXT("AnsiString::ToDouble", Ops::DecimalCopy(*this, buffer, used, delimiter, '.'),
                      "!*endptr");
    // strtod expects the decimal point of the current C locale, while the copy was made with '.'.
    // Without this step a locale that uses ',' would end the number at the '.'.
    const char point = core::CDecimalPoint();
    if (point != '.')
        for (unsigned long i = 0; i < used; ++i)
            if (buffer[i] == '.') buffer[i] = point;
    char* endptr = nullptr;
    // When nothing can be converted strtod sets endptr to the start of the buffer. For an empty
    // copy that equals buffer + used, so empty text yields 0 instead of raising.
    const double value = std::strtod(buffer, &endptr);
    // Also refuses a NUL inside the text, which would hide what follows it.
    OBRIN_CHECKC_TEXT("AnsiString::ToDouble", endptr == buffer + used && !*endptr, "!*endptr");
    return value;
}

double AnsiString::ToDoubleDef(double def, char delimiter) const
{
    try {
        return ToDouble(delimiter);
    } catch (...) {
        return def;
    }
}

} // namespace Obrin

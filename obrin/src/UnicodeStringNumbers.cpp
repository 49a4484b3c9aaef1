// UnicodeString number conversions in both directions.

#include "FloatText.h"
#include "StringCore.h"

#include <cstdlib>
#include <cwchar>

namespace Obrin {

namespace {
typedef core::Core<core::WideTraits> Ops;

// Formats in narrow characters first, then widens the text unit by unit and puts delimiter in
// place of the decimal point: "3.14" with ',' becomes "3,14". The value arrives as long double in
// every case, and isLongDouble tells FloatText which type the caller had.
void FloatToString(UnicodeString& out, long double value, bool isLongDouble,
                   StringFloatFormat format, unsigned width, unsigned precision, wchar_t delimiter)
{
    const std::string text = core::FloatText(value, isLongDouble, format, width, precision);
    const char point = core::CDecimalPoint();
    UnicodeString result;
    bool replaced = false;
    for (char c : text) {
        // The point may be that of the C locale or a plain '.', so both are accepted. Only the
        // first match is replaced.
        if (!replaced && (c == point || c == '.')) {
            result.Append(delimiter);
            replaced = true;
        } else {
            // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into
            // wrong wide units.
            result.Append(static_cast<wchar_t>(static_cast<unsigned char>(c)));
        }
    }
    // Assigned only at the end, so out keeps its old text if an earlier step raises.
    out = result;
}
} // namespace

void UnicodeString::ToString(UnicodeString& out, int value, int radix, unsigned width)
{
    Ops::SignedToString(out, value, radix, width);
}
void UnicodeString::ToString(UnicodeString& out, long value, int radix, unsigned width)
{
    Ops::SignedToString(out, value, radix, width);
}
void UnicodeString::ToString(UnicodeString& out, unsigned int value, int radix, unsigned width)
{
    // Unsigned values have their own routine, since a signed 32-bit one would take 4294967295 for
    // -1.
    Ops::UnsignedToString(out, value, radix, width);
}
void UnicodeString::ToString(UnicodeString& out, unsigned long value, int radix, unsigned width)
{
    Ops::UnsignedToString(out, value, radix, width);
}
UnicodeString UnicodeString::ToString(int value, int radix, unsigned width)
{
    // The forms that return a string fill a local one through the matching out overload, so both
    // give the same text.
    UnicodeString s;
    ToString(s, value, radix, width);
    return s;
}
UnicodeString UnicodeString::ToString(long value, int radix, unsigned width)
{
    UnicodeString s;
    ToString(s, value, radix, width);
    return s;
}
UnicodeString UnicodeString::ToString(unsigned int value, int radix, unsigned width)
{
    UnicodeString s;
    ToString(s, value, radix, width);
    return s;
}
UnicodeString UnicodeString::ToString(unsigned long value, int radix, unsigned width)
{
    UnicodeString s;
    ToString(s, value, radix, width);
    return s;
}

void UnicodeString::ToString(UnicodeString& out, double value, StringFloatFormat format,
                             unsigned width, unsigned precision, wchar_t delimiter)
{
    FloatToString(out, value, false, format, width, precision, delimiter);
}
void UnicodeString::ToString(UnicodeString& out, float value, StringFloatFormat format,
                             unsigned width, unsigned precision, wchar_t delimiter)
{
    // Widened to double, so a float is formatted exactly as the double of the same value.
    ToString(out, static_cast<double>(value), format, width, precision, delimiter);
}
void UnicodeString::ToString(UnicodeString& out, long double value, StringFloatFormat format,
                             unsigned width, unsigned precision, wchar_t delimiter)
{
    FloatToString(out, value, true, format, width, precision, delimiter);
}
UnicodeString UnicodeString::ToString(double value, StringFloatFormat format, unsigned width,
                                      unsigned precision, wchar_t delimiter)
{
    UnicodeString s;
    ToString(s, value, format, width, precision, delimiter);
    return s;
}
UnicodeString UnicodeString::ToString(float value, StringFloatFormat format, unsigned width,
                                      unsigned precision, wchar_t delimiter)
{
    UnicodeString s;
    ToString(s, value, format, width, precision, delimiter);
    return s;
}
UnicodeString UnicodeString::ToString(long double value, StringFloatFormat format, unsigned width,
                                      unsigned precision, wchar_t delimiter)
{
    UnicodeString s;
    ToString(s, value, format, width, precision, delimiter);
    return s;
}

UnicodeString UnicodeString::StringOf(wchar_t c, unsigned long count)
{
    UnicodeString s;
    // Appends to items directly; s is new and has no cached text that would need dropping. A count
    // of 0 gives an empty string.
    for (unsigned long i = 0; i < count; ++i) s.items.Append(c);
    return s;
}

UnicodeString UnicodeString::Space(unsigned long count)
{
    return StringOf(' ', count);
}

int UnicodeString::ToInt() const
{
    return Ops::ToInt(*this);
}

// Any exception from ToInt yields def, so the caller cannot tell a failure from text that holds
// the same number.
int UnicodeString::ToIntDef(int def) const
{
    try {
        return ToInt();
    } catch (...) {
        return def;
    }
}

int UnicodeString::ToHexInt() const
{
    return Ops::ToHexInt(*this);
}

int UnicodeString::ToHexIntDef(int def) const
{
    try {
        return ToHexInt();
    } catch (...) {
        return def;
    }
}

// Converts the whole string or raises. The text is copied to a fixed buffer with '.' for
// delimiter, the '.' is changed to the C library's point, and wcstod reads the result: "1,5" with
// ',' is copied as "1.5" and gives 1.5.
double UnicodeString::ToDouble(wchar_t delimiter) const
{
    wchar_t buffer[50];
    unsigned long used = 0;
    // Fails when DecimalCopy returns false, before the buffer is read.
    OBRIN_CHECKC_TEXT("UnicodeString::ToDouble", Ops::DecimalCopy(*this, buffer, used, delimiter, L'.'),
                      "!*endptr");
    const wchar_t point = static_cast<wchar_t>(static_cast<unsigned char>(core::CDecimalPoint()));
    // wcstod expects the decimal point of the current C locale, which need not be '.', so the
    // neutral '.' is exchanged where the two differ.
    if (point != L'.')
        for (unsigned long i = 0; i < used; ++i)
            if (buffer[i] == L'.') buffer[i] = point;
    wchar_t* endptr = nullptr;
    const double value = std::wcstod(buffer, &endptr);
    // wcstod stops at the first unit it cannot use, so endptr must have reached the end of the
    // copy. Testing !*endptr alone would also accept text cut short by an embedded NUL.
    OBRIN_CHECKC_TEXT("UnicodeString::ToDouble", endptr == buffer + used && !*endptr, "!*endptr");
    return value;
}

// Like ToIntDef, turns every exception into def, including one caused by a wrong delimiter.
double UnicodeString::ToDoubleDef(double def, wchar_t delimiter) const
{
    try {
        return ToDouble(delimiter);
    } catch (...) {
        return def;
    }
}

} // namespace Obrin

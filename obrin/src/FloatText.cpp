/*
 * Turns a floating-point value into fixed, exponent or general text. In general form with
 * precision 0, FloatText tries growing digit counts, writing each with Format and testing it with
 * ReadsBack, which first swaps in the decimal point the C library expects.
 */
#include "FloatText.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Obrin {
namespace core {

namespace {

// mingw's own printf family: the same text on every Windows version
// ("inf", "nan", 80-bit long double), unlike the system C library's.
std::string Format(long double value, char conversion, unsigned width, unsigned precision)
{
    const char format[] = {'%', '*', '.', '*', 'L', conversion, 0};
    // Capped before the cast, as a huge value could turn into a negative int, which printf treats
    // differently.
    const int w = width > 4096 ? 4096 : static_cast<int>(width);
    const int p = precision > 4096 ? 4096 : static_cast<int>(precision);
    // The first call only measures; the second writes into a buffer with room for the terminator.
    const int need = __mingw_snprintf(nullptr, 0, format, w, p, value);
    if (need <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(need) + 1);
    __mingw_snprintf(buffer.data(), buffer.size(), format, w, p, value);
    return std::string(buffer.data(), static_cast<size_t>(need));
}

bool ReadsBack(const std::string& text, long double value, bool isLongDouble)
{
    const char point = CDecimalPoint();
    std::string c = text;
    if (point != '.')
        for (char& ch : c)
            if (ch == '.') ch = point;
    if (isLongDouble) return std::strtold(c.c_str(), nullptr) == value;
    // A double is compared at its own width: "0.1" read as long double differs from the double
    // 0.1.
    return std::strtod(c.c_str(), nullptr) == static_cast<double>(value);
}

} // namespace

char CDecimalPoint()
{
    const std::lconv* lc = std::localeconv();
    return lc && lc->decimal_point && lc->decimal_point[0] ? lc->decimal_point[0] : '.';
}

std::string FloatText(long double value, bool isLongDouble, StringFloatFormat format,
                      unsigned width, unsigned precision)
{
    std::string text;
    switch (format) {
        case sfFixed: text = Format(value, 'f', width, precision); break;
        case sfExponent: text = Format(value, 'e', width, precision); break;
        default:
            // NaN equals nothing, itself included, so it could never pass ReadsBack.
            if (precision != 0 || std::isnan(value) || std::isinf(value)) {
                text = Format(value, 'g', width, precision == 0 ? 1 : precision);
            } else {
                // The fewest significant digits that read back as the value.
                const unsigned first = isLongDouble ? 18 : 15, last = isLongDouble ? 21 : 17;
                // The double 0.1 passes at 15 digits, while 0.1 + 0.2 needs 17.
                for (unsigned digits = first; digits <= last; ++digits) {
                    text = Format(value, 'g', width, digits);
                    if (ReadsBack(text, value, isLongDouble)) break;
                }
            }
            break;
    }
    return text;
}

} // namespace core
} // namespace Obrin

#pragma once
// Small types shared by Obrin's string classes.

namespace Obrin {

// Returned by every search when nothing is found (-1 read as signed).
constexpr unsigned long NotFound = ~0UL;

// Padding side of Align; any value other than saLeft and saRight centres.
enum StringAlignment { saCenter = 0, saLeft = 1, saRight = 2 };

// Text forms of floating values (ToString). The two counts that follow the
// format are `width` (minimum length, padded with blanks in front) and
// `precision`:
//   sfGeneral   precision significant digits, or with precision 0 the
//               fewest digits that read back as the same value
//               (0.1 gives "0,1"); trailing zeros dropped, exponent form
//               only for very large or small values;
//   sfFixed     precision digits after the separator (0: none);
//   sfExponent  one digit, separator, precision digits, "e", sign and at
//               least two exponent digits.
// The decimal separator is the delimiter passed to ToString; infinities and
// NaN read "inf", "-inf" and "nan".
enum StringFloatFormat { sfGeneral = 0, sfFixed = 1, sfExponent = 2 };

} // namespace Obrin

#pragma once
// Proleptic Gregorian day arithmetic for Date and DateTime. The C library's
// local-time functions are not used for normalisation: under Wine (and on
// any Windows with a TZ variable it cannot parse, such as "Europe/Moscow")
// msvcrt reads the zone as UTC with US daylight rules, and its 32-bit
// time_t on i686 ends in January 2038. Days are counted from 1 January 1970.

namespace Obrin {
namespace Calendar {

constexpr int FirstYear = 1970;
constexpr int LastYear = 9999;

inline long long FloorDiv(long long a, long long b)
{
    long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

inline long long FloorMod(long long a, long long b)
{
    return a - FloorDiv(a, b) * b;
}

// Day number of year/month/day with month 1..12 and day 1..31.
inline long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = FloorDiv(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

struct Civil {
    long long year;
    unsigned month;
    unsigned day;
};

inline Civil CivilFromDays(long long z)
{
    z += 719468;
    const long long era = FloorDiv(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    Civil c;
    c.day = doy - (153 * mp + 2) / 5 + 1;
    c.month = mp < 10 ? mp + 3 : mp - 9;
    c.year = static_cast<long long>(yoe) + era * 400 + (c.month <= 2);
    return c;
}

// mktime-style normalisation: months beyond 12 or below 1 move the year,
// days beyond the month or below 1 move the month.
inline Civil Normalise(long long day, long long month, long long year)
{
    const long long m0 = month - 1;
    year += FloorDiv(m0, 12);
    const unsigned m = static_cast<unsigned>(FloorMod(m0, 12)) + 1;
    return CivilFromDays(DaysFromCivil(year, m, 1) + day - 1);
}

} // namespace Calendar
} // namespace Obrin

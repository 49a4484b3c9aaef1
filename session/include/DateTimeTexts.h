#pragma once
// Dates and times as the interface carries them: eight digits DDMMYYYY and
// six digits HHMMSS. The object checks them before anything is sent, and
// tavro-cli checks its command line against the same rules; the years the
// register can keep are its own field (ArgumentRanges.h). Pure: no port,
// no code pages.

#include <cstddef>
#include <string>

#include "ArgumentRanges.h"

namespace Tavro {

constexpr bool IsCalendarDate(int day, int month, int year) noexcept
{
    if (month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= days[month - 1];
}

constexpr bool IsTimeOfDay(int hours, int minutes, int seconds) noexcept
{
    return hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59 && seconds >= 0 &&
           seconds <= 59;
}

// Whether `text` is exactly `count` decimal digits.
inline bool IsDigits(const std::string& text, std::size_t count)
{
    if (text.size() != count) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The number of two digits at `at`; the text must hold digits there.
inline int DigitPair(const std::string& digits, std::size_t at)
{
    return (digits[at] - '0') * 10 + (digits[at + 1] - '0');
}

// A time as the interface carries it: six digits HHMMSS of a time of day.
inline bool IsTimeText(const std::string& text)
{
    return IsDigits(text, 6) &&
           IsTimeOfDay(DigitPair(text, 0), DigitPair(text, 2), DigitPair(text, 4));
}

// A date as the interface carries it: eight digits DDMMYYYY of a calendar
// date the register can keep (years 2000 to 2099).
inline bool IsDateText(const std::string& text)
{
    if (!IsDigits(text, 8)) return false;
    const int year = DigitPair(text, 4) * 100 + DigitPair(text, 6);
    return Ranges::kYear.Holds(year) &&
           IsCalendarDate(DigitPair(text, 0), DigitPair(text, 2), year);
}

// A date text (IsDateText) as YYYYMMDD, so that two dates compare in
// calendar order.
inline long DateTextKey(const std::string& text)
{
    return (DigitPair(text, 4) * 100L + DigitPair(text, 6)) * 10000L + DigitPair(text, 2) * 100L +
           DigitPair(text, 0);
}

} // namespace Tavro

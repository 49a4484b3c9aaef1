/*
 * Keeps a calendar date and a time of day side by side and moves them together. Day, month and
 * year moves go straight to the date, while hour, minute, second and millisecond moves meet in
 * MoveByMilliseconds, which carries whole days into the date. Arithmetic with a TimeOffset takes
 * another path: GetOffset turns the fields into an instant, and the converting constructor turns
 * the result back into fields.
 */
#include <Obrin/DateTime.h>

#include <Obrin/Exception.h>

#include "CalendarMath.h"
#include "SystemTimeConversion.h"

namespace Obrin {

namespace {

constexpr long long MillisecondsPerDay = 86400000LL;

long long MillisecondOfDay(const Time& t)
{
    // 60LL makes the sum 64-bit; 01:02:03.004 gives 3723004.
    return ((t.GetHour() * 60LL + t.GetMinute()) * 60 + t.GetSecond()) * 1000 + t.GetMillisecond();
}

} // namespace

DateTime::DateTime(const TimeOffset& offset) : DateTime()
{
    const SYSTEMTIME st = LocalCalendarOf(offset, "DateTime::DateTime");
    // SetDate puts 1 January 1970 into its stored form with day 0 and fails its check for earlier
    // years.
    date.SetDate(static_cast<unsigned char>(st.wDay), static_cast<Month>(st.wMonth), st.wYear);
    time.SetTime(static_cast<unsigned char>(st.wHour), static_cast<unsigned char>(st.wMinute),
                 static_cast<unsigned char>(st.wSecond), st.wMilliseconds);
}

void DateTime::Clear() noexcept
{
    date.Clear();
    time.Clear();
}

void DateTime::OffsetDay(char days)
{
    date.OffsetDay(days);
}

void DateTime::OffsetMonth(char months)
{
    date.OffsetMonth(months);
}

void DateTime::OffsetYear(short years)
{
    date.OffsetYear(years);
}

void DateTime::OffsetDate(char days, char months, short years)
{
    date.OffsetDate(days, months, years);
}

// Moves the time of day and carries whole days into the date. The value
// changes only when the moved date can be represented.
void DateTime::MoveByMilliseconds(long long amount)
{
    const long long total = MillisecondOfDay(time) + amount;
    // Floor division keeps the remainder at 0 or above for backward moves: one second back from
    // 00:00:00 gives total -1000, so days is -1 and ms is 86399000, which is 23:59:59.
    const long long days = Calendar::FloorDiv(total, MillisecondsPerDay);
    Date movedDate(date);
    // The widest move is 128 hours back: from midnight that is -5.33 days, floored to -6, so the
    // cast to char loses nothing.
    if (days != 0) movedDate.OffsetDay(static_cast<char>(days)); // |days| <= 6 for every caller
    Time movedTime;
    const long long ms = Calendar::FloorMod(total, MillisecondsPerDay);
    movedTime.SetTime(
        static_cast<unsigned char>(ms / 3600000), static_cast<unsigned char>(ms / 60000 % 60),
        static_cast<unsigned char>(ms / 1000 % 60), static_cast<unsigned short>(ms % 1000));
    date = movedDate;
    time = movedTime;
}

void DateTime::OffsetHour(char hours)
{
    // Plain char may be unsigned, and -1 would then arrive as 255 hours; the cast restores the
    // sign.
    MoveByMilliseconds(static_cast<signed char>(hours) * 3600000LL);
}

void DateTime::OffsetMinute(char minutes)
{
    MoveByMilliseconds(static_cast<signed char>(minutes) * 60000LL);
}

void DateTime::OffsetSecond(char seconds)
{
    MoveByMilliseconds(static_cast<signed char>(seconds) * 1000LL);
}

void DateTime::OffsetMillisecond(short milliseconds)
{
    MoveByMilliseconds(milliseconds);
}

void DateTime::OffsetTime(short ms, char s, char m, char h)
{
    // Each non-zero part is a move of its own that carries into the date before the next one
    // starts.
    if (ms) OffsetMillisecond(ms);
    if (s) OffsetSecond(s);
    if (m) OffsetMinute(m);
    if (h) OffsetHour(h);
}

TimeOffset DateTime::GetOffset() const
{
    SYSTEMTIME st = CalendarFieldsOf(date);
    st.wHour = time.GetHour();
    st.wMinute = time.GetMinute();
    st.wSecond = time.GetSecond();
    st.wMilliseconds = time.GetMillisecond();
    return InstantOf(st, "DateTime::GetOffset");
}

void DateTime::OffsetDateTime(const TimeOffset& offset)
{
    *this = DateTime(GetOffset() + offset);
}

DateTime& DateTime::operator+=(const TimeOffset& offset)
{
    OffsetDateTime(offset);
    return *this;
}

DateTime& DateTime::operator-=(const TimeOffset& offset)
{
    *this = DateTime(GetOffset() - offset);
    return *this;
}

DateTime DateTime::operator+(const TimeOffset& offset) const
{
    DateTime dt(*this);
    dt += offset;
    return dt;
}

DateTime DateTime::operator-(const TimeOffset& offset) const
{
    DateTime dt(*this);
    dt -= offset;
    return dt;
}

TimeOffset DateTime::operator-(const DateTime& other) const
{
    return GetOffset() - other.GetOffset();
}

Date DateTime::CurrentDate()
{
    return Date::CurrentDate();
}

Time DateTime::CurrentTime()
{
    return Time::CurrentTime();
}

DateTime DateTime::CurrentDateTime()
{
    const Time t = Time::CurrentTime();
    return DateTime(Date::CurrentDate(), t);
}

} // namespace Obrin

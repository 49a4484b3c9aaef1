/*
 * Holds a time of day as hour, minute, second and millisecond fields and does its arithmetic on a
 * single count of milliseconds since midnight. Setters pass through AdjustTime, which carries
 * excess upwards, while offsets pass through MillisecondOfDay and SetMillisecondOfDay, which also
 * cope with negative amounts. Both paths wrap at 24 hours and keep no trace of the days passed.
 */
#include <Obrin/Time.h>

#include <Obrin/Exception.h>

#include "CalendarMath.h"
#include "SystemTimeConversion.h"

namespace Obrin {

namespace {

constexpr long long MillisecondsPerDay = 86400000LL;

} // namespace

Time::Time(unsigned char h, unsigned char m, unsigned char s, unsigned short ms) : Time()
{
    SetTime(h, m, s, ms);
}

Time::Time(const TimeOffset& offset) : Time()
{
    // Only the time fields are taken over and the date is dropped. A failed conversion raises
    // here, out of the constructor.
    const SYSTEMTIME st = LocalCalendarOf(offset, "Time::Time");
    hour = static_cast<unsigned char>(st.wHour);
    minute = static_cast<unsigned char>(st.wMinute);
    second = static_cast<unsigned char>(st.wSecond);
    millisecond = st.wMilliseconds;
}

// Carries are formed in full-width numbers, so a large millisecond count
// cannot wrap the second field before it is carried on.
void Time::AdjustTime(unsigned int h, unsigned int m, unsigned int s, unsigned int ms) noexcept
{
    // The carries must run from the smallest field upwards, so that each test sees the carry from
    // below: 23:59:59 with ms 1000 gives s 60, then m 60, then h 24, which wraps to 00:00:00.000.
    if (ms > 999) {
        s += ms / 1000;
        ms %= 1000;
    }
    if (s > 59) {
        m += s / 60;
        s %= 60;
    }
    if (m > 59) {
        h += m / 60;
        m %= 60;
    }
    h %= 24;
    hour = static_cast<unsigned char>(h);
    minute = static_cast<unsigned char>(m);
    second = static_cast<unsigned char>(s);
    millisecond = static_cast<unsigned short>(ms);
}

void Time::SetHour(unsigned char h)
{
    AdjustTime(h, minute, second, millisecond);
}

void Time::SetMinute(unsigned char m)
{
    // An excess value moves the higher fields as well: minute 75 set on 10:20 gives 11:15.
    AdjustTime(hour, m, second, millisecond);
}

void Time::SetSecond(unsigned char s)
{
    AdjustTime(hour, minute, s, millisecond);
}

void Time::SetMillisecond(unsigned short ms)
{
    AdjustTime(hour, minute, second, ms);
}

void Time::SetTime(unsigned char h, unsigned char m, unsigned char s, unsigned short ms)
{
    AdjustTime(h, m, s, ms);
}

void Time::Clear() noexcept
{
    *this = Time();
}

long long Time::MillisecondOfDay() const noexcept
{
    // The factor 60LL makes the whole sum long long. The largest normalised time, 23:59:59.999,
    // gives 86399999.
    return ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
}

void Time::SetMillisecondOfDay(long long ms) noexcept
{
    // The floor remainder is never negative, unlike that of %, so the divisions below stay in
    // range: -1 becomes 86399999, which is 23:59:59.999.
    ms = Calendar::FloorMod(ms, MillisecondsPerDay);
    hour = static_cast<unsigned char>(ms / 3600000);
    minute = static_cast<unsigned char>(ms / 60000 % 60);
    second = static_cast<unsigned char>(ms / 1000 % 60);
    millisecond = static_cast<unsigned short>(ms % 1000);
}

// Negative amounts move backwards through midnight; whole days are dropped.
void Time::OffsetHour(char hours)
{
    OffsetTime(0, 0, 0, hours);
}

void Time::OffsetMinute(char minutes)
{
    OffsetTime(0, 0, minutes, 0);
}

void Time::OffsetSecond(char seconds)
{
    OffsetTime(0, seconds, 0, 0);
}

void Time::OffsetMillisecond(short milliseconds)
{
    OffsetTime(milliseconds, 0, 0, 0);
}

void Time::OffsetTime(short ms, char s, char m, char h)
{
    // Plain char may be unsigned, and -1 would then count as 255, hence the casts. An h of -1 at
    // 00:30 gives 1800000 - 3600000 = -1800000, which wraps to 23:30.
    const long long amount =
        ((static_cast<signed char>(h) * 60LL + static_cast<signed char>(m)) * 60 +
         static_cast<signed char>(s)) *
            1000 +
        ms;
    SetMillisecondOfDay(MillisecondOfDay() + amount);
}

TimeOffset Time::GetOffset() const noexcept
{
    return TimeOffset(MillisecondOfDay() * TimeOffset::TicksPerMillisecond);
}

void Time::OffsetTime(const TimeOffset& offset) noexcept
{
    // Ticks below a millisecond are dropped (towards the earlier time).
    SetMillisecondOfDay(
        Calendar::FloorDiv((GetOffset() + offset).GetValue(), TimeOffset::TicksPerMillisecond));
}

Time& Time::operator+=(const TimeOffset& offset) noexcept
{
    OffsetTime(offset);
    return *this;
}

Time& Time::operator-=(const TimeOffset& offset) noexcept
{
    OffsetTime(TimeOffset() - offset);
    return *this;
}

Time Time::operator+(const TimeOffset& offset) const noexcept
{
    Time t(*this);
    t += offset;
    return t;
}

Time Time::operator-(const TimeOffset& offset) const noexcept
{
    Time t(*this);
    t -= offset;
    return t;
}

TimeOffset Time::operator-(const Time& other) const noexcept
{
    // The difference does not wrap at midnight: 01:00 minus 23:00 is -22 hours, not 2.
    return GetOffset() - other.GetOffset();
}

bool Time::operator==(const Time& other) const noexcept
{
    return hour == other.hour && minute == other.minute && second == other.second &&
           millisecond == other.millisecond;
}

bool Time::operator<(const Time& other) const noexcept
{
    return MillisecondOfDay() < other.MillisecondOfDay();
}

Time Time::CurrentTime()
{
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    // Milliseconds are passed as 0, so the result is a whole second.
    return Time(static_cast<unsigned char>(st.wHour), static_cast<unsigned char>(st.wMinute),
                static_cast<unsigned char>(st.wSecond), 0);
}

} // namespace Obrin

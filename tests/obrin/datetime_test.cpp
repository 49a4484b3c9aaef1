/*
 * Checks a date paired with a time of day, above all that moving the time past midnight carries
 * into the date in either direction. Make builds a value from plain numbers and Holds compares it
 * field by field, printing the stored value on a mismatch. A move that the date part refuses must
 * leave both parts as they were. Conversions to and from instants are checked against file-time
 * values that assume a local zone three hours ahead of UTC.
 */
#include <Obrin/DateTime.h>

#include "exception_expect.h"

#include <gtest/gtest.h>

#include <climits>

#include <windows.h>

using namespace Obrin;

namespace {

// The order day, month, year, hour, minute, second, millisecond matters, since the tables fill it
// by position.
struct Stamp {
    unsigned day, month, year, h, m, s, ms;
};

// Goes through the normalising Date constructor, which keeps day 0 of January 1970 as it is, so
// stored forms can be passed in too.
DateTime Make(Stamp v)
{
    return DateTime(Date(static_cast<unsigned char>(v.day), static_cast<Month>(v.month),
                         static_cast<unsigned short>(v.year)),
                    Time(static_cast<unsigned char>(v.h), static_cast<unsigned char>(v.m),
                         static_cast<unsigned char>(v.s), static_cast<unsigned short>(v.ms)));
}

::testing::AssertionResult Holds(const DateTime& dt, Stamp e)
{
    const Date& d = dt.GetDate();
    const Time& t = dt.GetTime();
    if (d.GetDay() == e.day && d.GetMonth() == e.month && d.GetYear() == e.year &&
        t.GetHour() == e.h && t.GetMinute() == e.m && t.GetSecond() == e.s &&
        t.GetMillisecond() == e.ms)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "holds " << unsigned(d.GetDay()) << "." << unsigned(d.GetMonth()) << "."
           << d.GetYear() << " " << unsigned(t.GetHour()) << ":" << unsigned(t.GetMinute()) << ":"
           << unsigned(t.GetSecond()) << "." << t.GetMillisecond();
}

constexpr long long Second = TimeOffset::TicksPerSecond;
// 09:05:07.123 UTC is 12:05:07.123 local, which is 435071230000 ticks of 100 ns after the local
// midnight at 133540596000000000.
constexpr long long March5Of2024At090507123Utc = 133541031071230000LL;
constexpr long long January1Of1970MidnightLocal = 116444628000000000LL;

TEST(DateTime, DefaultIsTheNullDateAtMidnight)
{
    DateTime dt;
    EXPECT_TRUE(dt.GetDate().IsNull());
    EXPECT_TRUE(dt.GetTime().IsNull());
    // The null date has year 0, which a file time cannot express, so asking for the instant
    // raises.
    EXPECT_CHECKC("DateTime::GetOffset", "::SystemTimeToFileTime(&st, &lft)", dt.GetOffset());
    DateTime set = Make({5, 3, 2024, 9, 5, 7, 0});
    set.Clear();
    EXPECT_TRUE(set == DateTime());
}

// The unit selects the method under test, and amount is cast to that method's parameter type, so
// it has to stay within char, or short for 'x'. The largest step, 32767 ms from 23:59:50, is
// 32.767 seconds and ends at 00:00:22.767 the next day.
const struct MoveCase {
    const char* what;
    Stamp from;
    char unit; // 'h', 'm', 's' or 'x' (milliseconds)
    int amount;
    Stamp to;
} moveCases[] = {
    {"minutes into the next year",
     {31, 12, 2024, 23, 30, 0, 0},
     'm',
     45,
     {1, 1, 2025, 0, 15, 0, 0}},
    {"minutes on the same day", {5, 3, 2024, 10, 50, 0, 0}, 'm', 20, {5, 3, 2024, 11, 10, 0, 0}},
    {"seconds past midnight", {5, 3, 2024, 23, 59, 30, 0}, 's', 45, {6, 3, 2024, 0, 0, 15, 0}},
    {"hours over two days", {5, 3, 2024, 10, 0, 0, 0}, 'h', 49, {7, 3, 2024, 11, 0, 0, 0}},
    {"hours wrapping once", {28, 2, 2024, 23, 0, 0, 0}, 'h', 1, {29, 2, 2024, 0, 0, 0, 0}},
    {"a millisecond into a leap day",
     {28, 2, 2024, 23, 59, 59, 999},
     'x',
     1,
     {29, 2, 2024, 0, 0, 0, 0}},
    {"many milliseconds", {5, 3, 2024, 23, 59, 50, 0}, 'x', 32767, {6, 3, 2024, 0, 0, 22, 767}},
    {"127 hours", {1, 1, 2024, 0, 0, 0, 0}, 'h', 127, {6, 1, 2024, 7, 0, 0, 0}},
    {"a minute back over midnight", {1, 3, 2024, 0, 0, 0, 0}, 'm', -1, {29, 2, 2024, 23, 59, 0, 0}},
    {"hours back", {1, 1, 2025, 1, 0, 0, 0}, 'h', -2, {31, 12, 2024, 23, 0, 0, 0}},
    {"milliseconds back", {5, 3, 2024, 0, 0, 0, 0}, 'x', -1, {4, 3, 2024, 23, 59, 59, 999}},
};

TEST(DateTime, MovesCarryIntoTheDate)
{
    for (const MoveCase& c : moveCases) {
        DateTime dt = Make(c.from);
        switch (c.unit) {
            case 'h': dt.OffsetHour(static_cast<char>(c.amount)); break;
            case 'm': dt.OffsetMinute(static_cast<char>(c.amount)); break;
            case 's': dt.OffsetSecond(static_cast<char>(c.amount)); break;
            default: dt.OffsetMillisecond(static_cast<short>(c.amount)); break;
        }
        EXPECT_TRUE(Holds(dt, c.to)) << c.what;
    }
}

TEST(DateTime, OffsetTimeAndDateParts)
{
    DateTime dt = Make({31, 12, 2024, 23, 59, 59, 500});
    // The arguments run from milliseconds up to hours. The 500 ms complete the second and reach
    // midnight; the hour then gives 01:00 on 1 January 2025.
    dt.OffsetTime(500, 0, 0, 1);
    EXPECT_TRUE(Holds(dt, {1, 1, 2025, 1, 0, 0, 0}));
    dt.OffsetDate(1, 1, 1);
    EXPECT_TRUE(Holds(dt, {2, 2, 2026, 1, 0, 0, 0}));
    dt.OffsetDay(-2);
    EXPECT_TRUE(Holds(dt, {31, 1, 2026, 1, 0, 0, 0}));
    // 31 January plus a month is 31 February, and with 28 days in February 2026 that becomes 3
    // March.
    dt.OffsetMonth(1);
    EXPECT_TRUE(Holds(dt, {3, 3, 2026, 1, 0, 0, 0}));
    dt.OffsetYear(-1);
    EXPECT_TRUE(Holds(dt, {3, 3, 2025, 1, 0, 0, 0}));

    // A move the date cannot take leaves the whole value unchanged.
    DateTime last = Make({31, 12, 9999, 23, 0, 0, 0});
    // 23:00 plus two hours needs 1 January 10000. The time part must not be left at 01:00 when the
    // date check raises.
    EXPECT_CHECKC("Date::AdjustDate", "mktime(&t)!=-1", last.OffsetHour(2));
    EXPECT_TRUE(Holds(last, {31, 12, 9999, 23, 0, 0, 0}));
}

TEST(DateTime, FromAnInstant)
{
    EXPECT_TRUE(
        Holds(DateTime(TimeOffset(March5Of2024At090507123Utc)), {5, 3, 2024, 12, 5, 7, 123}));
    // Local midnight of 1 January 1970 takes the stored form with day 0.
    EXPECT_TRUE(Holds(DateTime(TimeOffset(January1Of1970MidnightLocal)), {0, 1, 1970, 0, 0, 0, 0}));
    // One second earlier is 1969 in local time: the date check raises.
    EXPECT_CHECKC("Date::SetDate", "y>=1970||(!y&&d==1&&m==mJanuary)",
                  DateTime(TimeOffset(January1Of1970MidnightLocal - Second)));
    // The 64-bit minimum is far below zero on the file-time scale, so the conversion itself fails
    // before the year check is reached.
    EXPECT_CHECKC("DateTime::DateTime", "::FileTimeToSystemTime(&lft, &st)",
                  DateTime(TimeOffset(LLONG_MIN)));
}

TEST(DateTime, FileTimeHalvesRoundTrip)
{
    // What Velk does with a file time: halves in, local date-time, halves out.
    const TimeOffset in(0x37F0A830, 0x1DA6EDC);
    // The halves are the low and high 32 bits of one tick count. Both must come back unchanged,
    // which is possible because the value is a whole number of milliseconds, the finest unit a
    // DateTime holds.
    const DateTime dt(in);
    const TimeOffset out = dt.GetOffset();
    EXPECT_EQ(in.GetLow(), out.GetLow());
    EXPECT_EQ(in.GetHigh(), out.GetHigh());
    EXPECT_EQ(March5Of2024At090507123Utc, out.GetValue());
}

TEST(DateTime, RoundTripThroughTheOffset)
{
    // The first entry uses day 0, the form in which 1 January 1970 is stored, since Holds compares
    // stored fields.
    const Stamp stamps[] = {
        {0, 1, 1970, 0, 0, 0, 0},      {2, 1, 1970, 0, 0, 0, 0},   {29, 2, 2024, 23, 59, 59, 999},
        {31, 12, 2037, 12, 30, 15, 5}, {19, 1, 2038, 6, 14, 8, 0}, {31, 12, 9999, 23, 59, 59, 999},
    };
    for (const Stamp& s : stamps) {
        const DateTime dt = Make(s);
        EXPECT_TRUE(Holds(DateTime(dt.GetOffset()), s)) << s.day << "." << s.month << "." << s.year;
    }
}

TEST(DateTime, ArithmeticWithOffsets)
{
    const DateTime start = Make({31, 12, 2024, 23, 0, 0, 0});
    EXPECT_TRUE(Holds(start + TimeOffset(3600 * Second), {1, 1, 2025, 0, 0, 0, 0}));
    EXPECT_TRUE(Holds(start - TimeOffset(24 * 3600 * Second), {30, 12, 2024, 23, 0, 0, 0}));
    DateTime dt(start);
    dt += TimeOffset(90 * Second);
    EXPECT_TRUE(Holds(dt, {31, 12, 2024, 23, 1, 30, 0}));
    // Half a second is 5000000 ticks: 23:01:30 goes back to 23:01:29.500.
    dt -= TimeOffset(Second / 2);
    EXPECT_TRUE(Holds(dt, {31, 12, 2024, 23, 1, 29, 500}));
    dt.OffsetDateTime(TimeOffset(Second / 2));
    EXPECT_TRUE(Holds(dt, {31, 12, 2024, 23, 1, 30, 0}));
    EXPECT_EQ(90 * Second, (dt - start).GetValue());
    EXPECT_EQ(-90 * Second, (start - dt).GetValue());
}

TEST(DateTime, Ordering)
{
    // The earlier date has the later time, so a comparison must let the date decide before the
    // time of day.
    const DateTime earlyNextDay = Make({6, 3, 2024, 0, 0, 0, 0});
    const DateTime lateDay = Make({5, 3, 2024, 23, 59, 59, 999});
    EXPECT_TRUE(lateDay < earlyNextDay);
    EXPECT_TRUE(earlyNextDay > lateDay);
    EXPECT_TRUE(Make({5, 3, 2024, 10, 0, 0, 0}) < Make({5, 3, 2024, 10, 0, 0, 1}));
    EXPECT_TRUE(lateDay == Make({5, 3, 2024, 23, 59, 59, 999}));
    EXPECT_TRUE(lateDay <= lateDay);
    EXPECT_TRUE(lateDay >= lateDay);
    EXPECT_FALSE(lateDay == earlyNextDay);
}

TEST(DateTime, CurrentDateTimeIsNow)
{
    FILETIME before;
    ::GetSystemTimeAsFileTime(&before);
    const DateTime now = DateTime::CurrentDateTime();
    const DateTime fromClock(TimeOffset(static_cast<int>(before.dwLowDateTime),
                                        static_cast<int>(before.dwHighDateTime)));
    const long long apart = (now - fromClock).GetValue();
    // The current value carries no milliseconds and can lie up to a second before the clock value
    // read just ahead of it, hence the negative bound; the upper one leaves room for a slow run.
    EXPECT_GT(apart, -2 * Second);
    EXPECT_LT(apart, 5 * Second);
    EXPECT_EQ(0, now.GetTime().GetMillisecond());
}

} // namespace

/*
 * Checks calendar dates: how out-of-range fields are carried into a valid date, how dates move by
 * fields or by a TimeOffset, and how they convert to and from instants. Construction from fields,
 * setters and field moves share a normalising step that raises from Date::AdjustDate when the
 * result cannot be represented, and a failed change must leave the date as it was. The null date
 * is 1 January of year 0; it can be compared but has no instant or weekday. Expected instants
 * assume that the local zone is Europe/Moscow.
 */
#include <Obrin/Date.h>
#include <Obrin/DateTime.h>

#include "exception_expect.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace Obrin;

namespace {

// Must match the condition text that the failed check carries. It lets year 0 through only as day
// 1 of January, which is the null date.
const char SetDateCondition[] = "y>=1970||(!y&&d==1&&m==mJanuary)";

// Plain unsigned fields can hold inputs outside a valid date, such as month 13, and stored forms
// such as day 0.
struct Ymd {
    unsigned day;
    unsigned month;
    unsigned year;
};

::testing::AssertionResult Holds(const Date& d, Ymd expected)
{
    if (d.GetDay() == expected.day && d.GetMonth() == expected.month &&
        d.GetYear() == expected.year)
        return ::testing::AssertionSuccess();
    // The casts make day and month print as numbers; a character type would be streamed as a
    // character.
    return ::testing::AssertionFailure() << "holds " << unsigned(d.GetDay()) << "."
                                         << unsigned(d.GetMonth()) << "." << d.GetYear();
}

// Instants on the file-time scale, worked out for Europe/Moscow (UTC+3).
constexpr long long March5Of2024Midnight = 133540596000000000LL;   // 2024-03-04 21:00 UTC
// The Unix epoch is 116444736000000000 on this scale. Local midnight comes three hours earlier,
// and taking off 3 * 3600 * 10^7 = 108000000000 ticks gives this value.
constexpr long long January1Of1970Midnight = 116444628000000000LL; // 1969-12-31 21:00 UTC
constexpr long long Day = TimeOffset::TicksPerDay;

struct NormaliseCase {
    Ymd given;
    Ymd stored;
};

// Excess days run on into later months: 255 January 2024 is day 255 of a leap year, and the 244
// days up to 31 August leave 11 September. Day 0 goes the other way, to the last day of the month
// before, so 0 March is 29 or 28 February.
const NormaliseCase normaliseCases[] = {
    {{31, 4, 2024}, {1, 5, 2024}},   {{29, 2, 2023}, {1, 3, 2023}},
    {{29, 2, 2024}, {29, 2, 2024}},  {{1, 1, 1970}, {0, 1, 1970}}, // the one stored form with day 0
    {{0, 1, 1970}, {0, 1, 1970}},    {{2, 1, 1970}, {2, 1, 1970}},
    {{0, 3, 2024}, {29, 2, 2024}},   {{0, 3, 2023}, {28, 2, 2023}},
    {{1, 13, 2024}, {1, 1, 2025}},   {{31, 12, 9999}, {31, 12, 9999}},
    {{255, 1, 2024}, {11, 9, 2024}}, {{1, 1, 0}, {1, 1, 0}}, // the null date
};

TEST(Date, ConstructionNormalises)
{
    for (const NormaliseCase& c : normaliseCases) {
        Date d(static_cast<unsigned char>(c.given.day), static_cast<Month>(c.given.month),
               static_cast<unsigned short>(c.given.year));
        EXPECT_TRUE(Holds(d, c.stored))
            << c.given.day << "." << c.given.month << "." << c.given.year;
    }
}

TEST(Date, SettersNormalise)
{
    Date d(15, mJune, 2024);
    d.SetDay(31);
    EXPECT_TRUE(Holds(d, {1, 7, 2024}));
    d.SetMonth(static_cast<Month>(14));
    EXPECT_TRUE(Holds(d, {1, 2, 2025}));
    d.SetYear(2026);
    EXPECT_TRUE(Holds(d, {1, 2, 2026}));
    Date leap(29, mFebruary, 2024);
    // 29 February does not exist in 2025, so it carries over to 1 March instead of being cut to
    // the 28th.
    leap.SetYear(2025);
    EXPECT_TRUE(Holds(leap, {1, 3, 2025}));
}

TEST(Date, ChecksRaiseAndKeepTheDate)
{
    Date d(5, mMarch, 2024);
    // The first three inputs break different parts of the condition: the day, the month, and a
    // nonzero year below 1970.
    EXPECT_CHECKC("Date::SetDate", SetDateCondition, d.SetDate(2, mJanuary, 0));
    EXPECT_CHECKC("Date::SetDate", SetDateCondition, d.SetDate(1, mFebruary, 0));
    EXPECT_CHECKC("Date::SetDate", SetDateCondition, d.SetDate(15, mJune, 1969));
    EXPECT_CHECKC("Date::SetDate", SetDateCondition, Date(2, mJanuary, 0));
    EXPECT_CHECKC("Date::SetYear", "y>=1970", d.SetYear(1969));
    // The condition in SetYear has no exception for year 0, unlike the one in SetDate, so it
    // cannot turn a date into the null date.
    EXPECT_CHECKC("Date::SetYear", "y>=1970", d.SetYear(0));
    EXPECT_TRUE(Holds(d, {5, 3, 2024}));

    // Beyond the last representable year.
    EXPECT_CHECKC("Date::AdjustDate", "mktime(&t)!=-1", d.SetYear(10000));
    EXPECT_CHECKC("Date::AdjustDate", "mktime(&t)!=-1", Date(1, mJanuary, 10000));
    Date last(31, mDecember, 9999);
    EXPECT_CHECKC("Date::AdjustDate", "mktime(&t)!=-1", last.OffsetDay(1));
    EXPECT_TRUE(Holds(last, {31, 12, 9999}));
}

TEST(Date, NullDateAndClear)
{
    Date null(1, mJanuary, 0);
    EXPECT_TRUE(null.IsNull());
    EXPECT_TRUE(null == Date());
    Date d(5, mMarch, 2024);
    EXPECT_FALSE(d.IsNull());
    d.Clear();
    EXPECT_TRUE(d.IsNull());
    EXPECT_TRUE(Holds(d, {1, 1, 0}));
}

TEST(Date, CalendarTables)
{
    // Years 1900 and 2000 separate the century rule from the 400-year rule; the months 0 and 13
    // give 0 days instead of raising.
    struct {
        Month month;
        unsigned short year;
        int days;
    } const cases[] = {
        {mJanuary, 2023, 31},
        {mFebruary, 2023, 28},
        {mFebruary, 2024, 29},
        {mFebruary, 2000, 29},
        {mFebruary, 1900, 28},
        {mApril, 2024, 30},
        {mDecember, 2024, 31},
        {static_cast<Month>(13), 2024, 0},
        {static_cast<Month>(0), 2024, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.days, Date::DaysInMonth(c.month, c.year)) << c.month << "/" << c.year;
    EXPECT_TRUE(Date::IsLeapYear(2024));
    EXPECT_TRUE(Date::IsLeapYear(2000));
    EXPECT_FALSE(Date::IsLeapYear(1900));
    EXPECT_FALSE(Date::IsLeapYear(2023));
}

TEST(Date, DayOfTheWeek)
{
    // Days count from Sunday as 0: 5 March 2024 is a Tuesday, 2, and 31 December 2023 a Sunday, 0.
    struct {
        Ymd date;
        int day;
    } const cases[] = {
        {{5, 3, 2024}, 2},   {{1, 1, 1970}, 4}, {{2, 1, 1970}, 5},  {{29, 2, 2000}, 2},
        {{31, 12, 2023}, 0}, {{6, 1, 2024}, 6}, {{19, 1, 2038}, 2}, {{1, 1, 2100}, 5},
    };
    for (const auto& c : cases) {
        Date d(static_cast<unsigned char>(c.date.day), static_cast<Month>(c.date.month),
               static_cast<unsigned short>(c.date.year));
        EXPECT_EQ(c.day, d.GetDayName()) << c.date.day << "." << c.date.month << "." << c.date.year;
    }
    EXPECT_CHECKC("Date::GetDayName", "mktime(&t)!=-1", Date().GetDayName());
}

TEST(Date, Ordering)
{
    // The day numbers run against the real order, 31 before 1, so a comparison that looked at the
    // day before the month or year would fail.
    const Date jan31(31, mJanuary, 2024);
    const Date feb1(1, mFebruary, 2024);
    const Date nextYear(1, mJanuary, 2025);
    EXPECT_TRUE(feb1 > jan31);
    EXPECT_TRUE(jan31 < feb1);
    EXPECT_TRUE(jan31 != feb1);
    EXPECT_TRUE(nextYear > feb1);
    EXPECT_TRUE(Date(2, mMarch, 2024) > Date(29, mFebruary, 2024));
    const Date same(31, mJanuary, 2024);
    EXPECT_TRUE(jan31 == same);
    EXPECT_TRUE(jan31 <= same);
    EXPECT_TRUE(jan31 >= same);
    EXPECT_FALSE(jan31 < same);
    EXPECT_TRUE(Date() < Date(2, mJanuary, 1970));
}

// The amounts are signed and get cast to char, char and short in the test, so new entries must fit
// those types.
struct OffsetCase {
    Ymd from;
    int days;
    int months;
    int years;
    Ymd to;
};

// 127 and -128 are the ends of a signed char. From 1 January 2024, 127 days lead to day 128 of the
// year; April ends on day 121, which leaves 7 May.
const OffsetCase offsetCases[] = {
    {{31, 12, 2024}, 1, 0, 0, {1, 1, 2025}},
    {{28, 2, 2024}, 1, 0, 0, {29, 2, 2024}},
    {{31, 1, 2024}, 0, 1, 0, {2, 3, 2024}}, // 31 February is 2 March
    {{29, 2, 2024}, 0, 0, 1, {1, 3, 2025}},
    {{15, 11, 2024}, 0, 3, 0, {15, 2, 2025}},
    {{1, 1, 2024}, 127, 0, 0, {7, 5, 2024}},
    {{5, 3, 2024}, 1, 1, 1, {6, 4, 2025}},
    // Negative amounts move backwards.
    {{1, 3, 2024}, -1, 0, 0, {29, 2, 2024}},
    {{5, 3, 2024}, -10, 0, 0, {24, 2, 2024}},
    {{15, 2, 2024}, 0, -3, 0, {15, 11, 2023}},
    {{5, 3, 2024}, -128, 0, 0, {29, 10, 2023}},
    {{5, 3, 2024}, 0, 0, -4, {5, 3, 2020}},
    {{5, 3, 2024}, 0, 0, -60, {5, 3, 1970}}, // an earlier year counts as 1970
    // 1 January 1970 (stored with day 0) moves like the 1st.
    {{1, 1, 1970}, 1, 0, 0, {2, 1, 1970}},
    {{1, 1, 1970}, 0, 1, 0, {1, 2, 1970}},
    {{2, 1, 1970}, -1, 0, 0, {0, 1, 1970}},
};

TEST(Date, FieldOffsets)
{
    for (const OffsetCase& c : offsetCases) {
        const Date from(static_cast<unsigned char>(c.from.day), static_cast<Month>(c.from.month),
                        static_cast<unsigned short>(c.from.year));
        Date combined(from);
        combined.OffsetDate(static_cast<char>(c.days), static_cast<char>(c.months),
                            static_cast<short>(c.years));
        EXPECT_TRUE(Holds(combined, c.to))
            << c.from.day << "." << c.from.month << "." << c.from.year << " + " << c.days << "/"
            << c.months << "/" << c.years;
        // A row that moves only one field is repeated through the single-field method, which must
        // agree with OffsetDate.
        if (c.months == 0 && c.years == 0) {
            Date d(from);
            d.OffsetDay(static_cast<char>(c.days));
            EXPECT_TRUE(Holds(d, c.to));
        }
        if (c.days == 0 && c.years == 0) {
            Date d(from);
            d.OffsetMonth(static_cast<char>(c.months));
            EXPECT_TRUE(Holds(d, c.to));
        }
        if (c.days == 0 && c.months == 0) {
            Date d(from);
            d.OffsetYear(static_cast<short>(c.years));
            EXPECT_TRUE(Holds(d, c.to));
        }
    }
}

TEST(Date, MovingBefore1970RaisesAndKeepsTheDate)
{
    Date d(2, mJanuary, 1970);
    // Two days back from 2 January would be 31 December 1969; one day back is still allowed and
    // gives the day 0 form in offsetCases.
    EXPECT_CHECKC("Date::AdjustDate", "mktime(&t)!=-1", d.OffsetDay(-2));
    EXPECT_CHECKC("Date::AdjustDate", "mktime(&t)!=-1", d.OffsetMonth(-1));
    EXPECT_TRUE(Holds(d, {2, 1, 1970}));
}

TEST(Date, OffsetIsLocalMidnight)
{
    EXPECT_EQ(March5Of2024Midnight, Date(5, mMarch, 2024).GetOffset().GetValue());
    EXPECT_EQ(January1Of1970Midnight, Date(1, mJanuary, 1970).GetOffset().GetValue());
    EXPECT_EQ(January1Of1970Midnight + Day, Date(2, mJanuary, 1970).GetOffset().GetValue());
    // Year 0 lies before 1601, where the file-time scale starts, so the system call refuses the
    // null date.
    EXPECT_CHECKC("Date::GetOffset", "::SystemTimeToFileTime(&st, &lft)", Date().GetOffset());
}

TEST(Date, FromAnInstant)
{
    // 23:59 local on 4 March is 20:59 UTC; 00:00 local on 5 March is 21:00 UTC.
    const long long minute = 60 * TimeOffset::TicksPerSecond;
    EXPECT_TRUE(Holds(Date(TimeOffset(March5Of2024Midnight)), {5, 3, 2024}));
    EXPECT_TRUE(Holds(Date(TimeOffset(March5Of2024Midnight - minute)), {4, 3, 2024}));
    // Stored as converted: no normalisation, no year check.
    EXPECT_TRUE(Holds(Date(TimeOffset(January1Of1970Midnight - minute)), {31, 12, 1969}));
    // The instant is still negative after the three-hour shift to local time, and
    // FileTimeToSystemTime rejects such values.
    EXPECT_CHECKC("Date::Date", "::FileTimeToSystemTime(&lft, &st)", Date(TimeOffset(-Day)));
}

TEST(Date, RoundTripThroughTheOffset)
{
    // 19 January 2038 is where a signed 32-bit count of seconds since 1970 runs out; the later
    // dates show that the conversion goes past it.
    const Ymd dates[] = {{2, 1, 1970},  {28, 2, 1999}, {29, 2, 2024}, {31, 12, 2037},
                         {19, 1, 2038}, {1, 1, 2100},  {31, 12, 9999}};
    for (const Ymd& y : dates) {
        const Date d(static_cast<unsigned char>(y.day), static_cast<Month>(y.month),
                     static_cast<unsigned short>(y.year));
        EXPECT_TRUE(Date(d.GetOffset()) == d) << y.day << "." << y.month << "." << y.year;
    }
}

TEST(Date, ArithmeticWithOffsets)
{
    const TimeOffset oneDay(Day);
    EXPECT_TRUE(Holds(Date(28, mFebruary, 2023) + oneDay, {1, 3, 2023}));
    EXPECT_TRUE(Holds(Date(1, mMarch, 2024) - oneDay, {29, 2, 2024}));
    // One tick short of a full day stays on the same date, as a Date drops the time of day.
    EXPECT_TRUE(Holds(Date(5, mMarch, 2024) + TimeOffset(Day - 1), {5, 3, 2024}));
    Date d(31, mDecember, 2024);
    d += oneDay;
    EXPECT_TRUE(Holds(d, {1, 1, 2025}));
    // 2024 is a leap year, so 366 days back from 1 January 2025 is 1 January 2024; 60 days on, 31
    // + 29, is then 1 March.
    d -= TimeOffset(366 * Day);
    EXPECT_TRUE(Holds(d, {1, 1, 2024}));
    d.OffsetDate(TimeOffset(60 * Day));
    EXPECT_TRUE(Holds(d, {1, 3, 2024}));
    EXPECT_EQ(366 * Day, (Date(1, mJanuary, 2025) - Date(1, mJanuary, 2024)).GetValue());
    EXPECT_EQ(-Day, (Date(1, mJanuary, 1970) - Date(2, mJanuary, 1970)).GetValue());
    EXPECT_CHECKC("Date::GetOffset", "::SystemTimeToFileTime(&st, &lft)", Date() + oneDay);
}

TEST(Date, CurrentDateIsTodayInLocalTime)
{
    // Midnight may fall between the two clock reads, which would make them differ by a day. A
    // second attempt settles that, and only its mismatch counts as a failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        FILETIME now;
        ::GetSystemTimeAsFileTime(&now);
        const Date fromClock(
            TimeOffset(static_cast<int>(now.dwLowDateTime), static_cast<int>(now.dwHighDateTime)));
        const Date today = Date::CurrentDate();
        if (today == fromClock || attempt == 1) {
            EXPECT_TRUE(today == fromClock);
            EXPECT_GE(today.GetYear(), 2024);
            break;
        }
    }
}

} // namespace

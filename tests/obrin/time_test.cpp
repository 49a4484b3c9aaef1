/*
 * Drives a time of day through tables of inputs and expected fields: Make builds the value and
 * Holds compares all four fields and prints them on a mismatch. Construction, setters and offsets
 * must all carry overflow from milliseconds up to hours and drop whole days. The remaining tests
 * cover ordering, the conversion to and from a tick count since midnight, and building a time from
 * an instant, which depends on the machine's time zone.
 */
#include <Obrin/Time.h>

#include "exception_expect.h"

#include <gtest/gtest.h>

using namespace Obrin;

namespace {

struct Hmsm {
    unsigned h;
    unsigned m;
    unsigned s;
    unsigned ms;
};

::testing::AssertionResult Holds(const Time& t, Hmsm e)
{
    if (t.GetHour() == e.h && t.GetMinute() == e.m && t.GetSecond() == e.s &&
        t.GetMillisecond() == e.ms)
        return ::testing::AssertionSuccess();
    // The casts make the fields print as numbers, since a character-typed field would be streamed
    // as a character.
    return ::testing::AssertionFailure()
           << "holds " << unsigned(t.GetHour()) << ":" << unsigned(t.GetMinute()) << ":"
           << unsigned(t.GetSecond()) << "." << t.GetMillisecond();
}

// The casts cut each value to the constructor's parameter width, so table entries must stay within
// 255 for h, m and s and 65535 for ms.
Time Make(Hmsm v)
{
    return Time(static_cast<unsigned char>(v.h), static_cast<unsigned char>(v.m),
                static_cast<unsigned char>(v.s), static_cast<unsigned short>(v.ms));
}

// Carries run upwards from the milliseconds. In the 255 row, 65535 ms is 65 s and 535 ms; 255 + 65
// = 320 s is 5 min 20 s; 255 + 5 = 260 min is 4 h 20 min; 255 + 4 = 259 h leaves 19 after ten
// days.
const struct {
    Hmsm given;
    Hmsm stored;
} adjustCases[] = {
    {{10, 0, 70, 0}, {10, 1, 10, 0}},
    {{12, 61, 0, 0}, {13, 1, 0, 0}},
    {{25, 0, 0, 0}, {1, 0, 0, 0}}, // whole days are dropped
    {{23, 59, 59, 1000}, {0, 0, 0, 0}},
    {{0, 0, 0, 65535}, {0, 1, 5, 535}},
    {{255, 255, 255, 65535}, {19, 20, 20, 535}},
    {{9, 5, 7, 999}, {9, 5, 7, 999}},
};

TEST(Time, ConstructionNormalises)
{
    for (const auto& c : adjustCases)
        EXPECT_TRUE(Holds(Make(c.given), c.stored))
            << c.given.h << ":" << c.given.m << ":" << c.given.s << "." << c.given.ms;
}

// Each step starts from the previous result, so the order matters. A setter replaces its own field
// and then carries: 2500 ms turns 15 s into 17 s and leaves 500 ms.
TEST(Time, SettersNormalise)
{
    Time t(10, 30, 0, 0);
    t.SetSecond(75);
    EXPECT_TRUE(Holds(t, {10, 31, 15, 0}));
    t.SetMillisecond(2500);
    EXPECT_TRUE(Holds(t, {10, 31, 17, 500}));
    t.SetMinute(60);
    EXPECT_TRUE(Holds(t, {11, 0, 17, 500}));
    t.SetHour(24);
    EXPECT_TRUE(Holds(t, {0, 0, 17, 500}));
    t.SetTime(1, 2, 3, 4);
    EXPECT_TRUE(Holds(t, {1, 2, 3, 4}));
    t.Clear();
    EXPECT_TRUE(t.IsNull());
    EXPECT_FALSE(Time(0, 0, 0, 1).IsNull());
}

const struct {
    Hmsm from;
    int h, m, s, ms;
    Hmsm to;
} offsetCases[] = {
    {{23, 59, 59, 999}, 0, 0, 0, 1, {0, 0, 0, 0}}, // the day is dropped
    {{10, 0, 0, 0}, 0, 0, 75, 0, {10, 1, 15, 0}},
    {{10, 50, 0, 0}, 0, 20, 0, 0, {11, 10, 0, 0}},
    {{22, 0, 0, 0}, 5, 0, 0, 0, {3, 0, 0, 0}},
    {{10, 0, 0, 0}, 1, 1, 1, 500, {11, 1, 1, 500}},
    // Negative amounts move backwards through midnight.
    {{0, 30, 0, 0}, -1, 0, 0, 0, {23, 30, 0, 0}},
    {{10, 5, 0, 0}, 0, -10, 0, 0, {9, 55, 0, 0}},
    {{0, 0, 0, 0}, 0, 0, 0, -1, {23, 59, 59, 999}},
    {{12, 0, 0, 0}, 0, 0, -128, 0, {11, 57, 52, 0}},
};

TEST(Time, FieldOffsets)
{
    for (const auto& c : offsetCases) {
        Time combined = Make(c.from);
        // The arguments run from milliseconds up to hours, the reverse of the table's order.
        combined.OffsetTime(static_cast<short>(c.ms), static_cast<char>(c.s),
                            static_cast<char>(c.m), static_cast<char>(c.h));
        EXPECT_TRUE(Holds(combined, c.to))
            << c.h << "h " << c.m << "m " << c.s << "s " << c.ms << "ms";
        // A single-field call can reach the expected time only when one amount is non-zero, so the
        // row moving all four fields is checked through OffsetTime alone.
        const int nonZero = (c.h != 0) + (c.m != 0) + (c.s != 0) + (c.ms != 0);
        if (nonZero != 1) continue;
        Time single = Make(c.from);
        if (c.h) single.OffsetHour(static_cast<char>(c.h));
        if (c.m) single.OffsetMinute(static_cast<char>(c.m));
        if (c.s) single.OffsetSecond(static_cast<char>(c.s));
        if (c.ms) single.OffsetMillisecond(static_cast<short>(c.ms));
        EXPECT_TRUE(Holds(single, c.to));
    }
}

TEST(Time, Ordering)
{
    EXPECT_TRUE(Time(10, 0, 0, 0) < Time(10, 0, 0, 1));
    EXPECT_TRUE(Time(9, 59, 59, 999) < Time(10, 0, 0, 0));
    EXPECT_TRUE(Time(10, 1, 0, 0) > Time(10, 0, 59, 0));
    EXPECT_TRUE(Time(10, 0, 0, 0) == Time(10, 0, 0, 0));
    EXPECT_TRUE(Time(10, 0, 0, 0) <= Time(10, 0, 0, 0));
    EXPECT_TRUE(Time(10, 0, 0, 0) >= Time(10, 0, 0, 0));
    EXPECT_TRUE(Time(10, 0, 0, 0) != Time(10, 0, 1, 0));
}

TEST(Time, AsADurationSinceMidnight)
{
    const long long ms = TimeOffset::TicksPerMillisecond;
    EXPECT_EQ(0, Time().GetOffset().GetValue());
    EXPECT_EQ((3600000LL + 5) * ms, Time(1, 0, 0, 5).GetOffset().GetValue());
    // A difference is signed and does not wrap at midnight: 90 seconds back is -90000 ms.
    EXPECT_EQ(-90000LL * ms, (Time(10, 0, 0, 0) - Time(10, 1, 30, 0)).GetValue());

    EXPECT_TRUE(Holds(Time(23, 0, 0, 0) + TimeOffset(2 * 3600000LL * ms), {1, 0, 0, 0}));
    EXPECT_TRUE(Holds(Time(1, 0, 0, 0) - TimeOffset(2 * 3600000LL * ms), {23, 0, 0, 0}));
    // Three whole days vanish, and the one extra tick is lost because it is less than a
    // millisecond.
    EXPECT_TRUE(
        Holds(Time(12, 0, 0, 0) + TimeOffset(3 * TimeOffset::TicksPerDay + 1), {12, 0, 0, 0}));
    Time t(12, 0, 0, 0);
    t += TimeOffset(1500 * ms);
    EXPECT_TRUE(Holds(t, {12, 0, 1, 500}));
    t -= TimeOffset(1 * ms);
    EXPECT_TRUE(Holds(t, {12, 0, 1, 499}));
    t.OffsetTime(TimeOffset(-TimeOffset::TicksPerDay));
    EXPECT_TRUE(Holds(t, {12, 0, 1, 499}));
}

TEST(Time, FromAnInstantInLocalTime)
{
    // 2024-03-05 09:05:07.123 UTC is 12:05:07.123 in Moscow.
    EXPECT_TRUE(Holds(Time(TimeOffset(133541031071230000LL)), {12, 5, 7, 123}));
    // One day below zero is still negative after the shift to local time, and FileTimeToSystemTime
    // refuses values with the top bit set, so the constructor must report the failed call.
    EXPECT_CHECKC("Time::Time", "::FileTimeToSystemTime(&lft, &st)",
                  Time(TimeOffset(-TimeOffset::TicksPerDay)));
}

TEST(Time, CurrentTimeHasNoMilliseconds)
{
    const Time now = Time::CurrentTime();
    EXPECT_EQ(0, now.GetMillisecond());
    EXPECT_LT(now.GetHour(), 24);
}

} // namespace

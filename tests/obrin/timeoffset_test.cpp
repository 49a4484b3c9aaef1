/*
 * Pins down a signed 64-bit tick count that can be built from two 32-bit halves. The tests cover
 * joining and splitting the halves, arithmetic that wraps at the limits, signed comparison, and
 * the byte layout in memory.
 */
#include <Obrin/TimeOffset.h>

#include <gtest/gtest.h>

#include <climits>

using Obrin::TimeOffset;

namespace {

struct HalvesCase {
    int low;
    int high;
    long long value;
};

// The value is high * 2^32 plus low taken as unsigned, so {-1, 0} gives 0xFFFFFFFF and not -1.
const HalvesCase halvesCases[] = {
    {0, 0, 0},
    {static_cast<int>(0x80000000u), 1, (1LL << 32) + (1LL << 31)}, // low half not sign-extended
    {-1, 0, 0xFFFFFFFFLL},
    {-1, -1, -1},
    {0, static_cast<int>(0x80000000u), LLONG_MIN},
    {0x37F0A830, 0x1DA6EDC, 133541031071230000LL}, // a FILETIME of March 2024
};

TEST(TimeOffset, HalvesMakeTheValueAndComeBack)
{
    for (const HalvesCase& c : halvesCases) {
        TimeOffset byConstructor(c.low, c.high);
        TimeOffset bySet;
        bySet.Set(c.low, c.high);
        EXPECT_EQ(c.value, byConstructor.GetValue()) << c.low << "," << c.high;
        EXPECT_EQ(c.value, bySet.GetValue());
        EXPECT_EQ(static_cast<unsigned int>(c.low), byConstructor.GetLow());
        EXPECT_EQ(static_cast<unsigned int>(c.high), byConstructor.GetHigh());
    }
}

// Plain signed addition past LLONG_MAX is undefined in C++, so the operators have to wrap by
// defined means.
TEST(TimeOffset, ArithmeticWrapsIn64Bits)
{
    TimeOffset max(LLONG_MAX);
    EXPECT_EQ(LLONG_MIN, (max + TimeOffset(1)).GetValue());
    EXPECT_EQ(LLONG_MAX, (TimeOffset(LLONG_MIN) - TimeOffset(1)).GetValue());
    EXPECT_EQ(-5, (TimeOffset(10) - TimeOffset(15)).GetValue());

    TimeOffset t(100);
    t += TimeOffset(23);
    EXPECT_EQ(123, t.GetValue());
    t -= TimeOffset(200);
    EXPECT_EQ(-77, t.GetValue());
    t = 42LL;
    EXPECT_EQ(42, t.GetValue());
    EXPECT_TRUE(TimeOffset(1) < TimeOffset(2));
    // An unsigned comparison would put -1 above 0.
    EXPECT_TRUE(TimeOffset(-1) < TimeOffset(0));
}

TEST(TimeOffset, LayoutIsOne64BitValueLowHalfFirst)
{
    // The size leaves no room for a virtual table pointer or a further field; the bytes expected
    // below are those of a little-endian machine.
    static_assert(sizeof(TimeOffset) == 8, "one 64-bit value");
    TimeOffset t(0x11223344, 0x55667788);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&t);
    const unsigned char expected[8] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], bytes[i]) << i;
}

} // namespace

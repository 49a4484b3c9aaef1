// The byte containers between the fiscal printer and its companions, as
// pure functions: what they write, and that a value shorter than its
// layout is refused or padded, never read past its end.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CompanionValues.h"

using namespace CompanionValues;

namespace {

std::vector<std::uint8_t> BytesOfValue(BSTR value)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(value);
    return std::vector<std::uint8_t>(bytes, bytes + ::SysStringByteLen(value));
}

TEST(CompanionValues, RateTableKeepsTheLowSixteenBits)
{
    const std::int32_t rates[6] = {2000, 70000, -1, 0, 0x12345678, 1};
    const UniqueBstr table = RateTable(rates, 6);
    EXPECT_EQ(BytesOfValue(table.get()),
              (std::vector<std::uint8_t>{0xD0, 0x07, 0x70, 0x11, 0xFF, 0xFF, 0, 0, 0x78, 0x56, 0x01,
                                         0x00}));
    EXPECT_EQ(::SysStringByteLen(RateTable(rates, 2).get()), 4u);
}

TEST(CompanionValues, ThirtyTwoBitValuesRoundTrip)
{
    const std::int32_t amounts[12] = {1, -1, INT32_MAX, INT32_MIN, 0,  256,
                                      7, 8,  9,         10,        11, 0x01020304};
    const UniqueBstr value = Int32Value(amounts, 12);
    ASSERT_EQ(::SysStringByteLen(value.get()), kDayRegistersBytes);
    EXPECT_EQ(BytesOfValue(value.get())[44], 0x04) << "little-endian";
    std::int32_t back[12] = {};
    ASSERT_TRUE(ReadInt32Value(value.get(), back, 12));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(back[i], amounts[i]) << i;
}

TEST(CompanionValues, ShortValuesAreRefusedOrPadded)
{
    std::int32_t read[6] = {5, 5, 5, 5, 5, 5};
    const UniqueBstr shortValue = UniqueBstr::FromBytes("\x01\x00\x00\x00\x02\x00\x00", 7);
    EXPECT_FALSE(ReadInt32Value(shortValue.get(), read, 2));
    EXPECT_FALSE(ReadInt32Value(nullptr, read, 1));
    EXPECT_EQ(read[0], 5) << "nothing written";
    EXPECT_TRUE(ReadInt32Value(shortValue.get(), read, 1));
    EXPECT_EQ(read[0], 1);

    std::uint8_t table[12];
    for (std::uint8_t& byte : table) byte = 0xAA;
    CopyRateTable(shortValue.get(), 6, table);
    EXPECT_EQ(std::vector<std::uint8_t>(table, table + 12),
              (std::vector<std::uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    CopyRateTable(nullptr, 2, table);
    EXPECT_EQ(std::vector<std::uint8_t>(table, table + 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(table[4], 2) << "only 2 * count bytes are written";
}

} // namespace

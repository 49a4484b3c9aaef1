/*
 * Pins the conversions between AnsiString and numbers in both directions: integers with radix and
 * field width, floating values in several forms, and the parsers with their failures. Tables list
 * inputs with exact texts or values. A parser that raises on bad text has a sibling ending in Def
 * that returns a given value instead, and both are run on the same bad inputs. The integer cases
 * rely on int and long being 32 bits wide, as they are on Windows.
 */
#include "exception_expect.h"

#include <Obrin/AnsiString.h>

#include <gtest/gtest.h>

#include <string>

using Obrin::AnsiString;

namespace {

// The length is passed along so that the whole content is compared, zero bytes included.
std::string Str(const AnsiString& s)
{
    return std::string(s.CharPointer(), s.Length());
}

TEST(AnsiStringNumbers, SignedToStringWithRadixAndWidth)
{
    struct Case {
        long value;
        int radix;
        unsigned width;
        const char* expected;
    };
    // A width other than 0 is the exact size of the result: short numbers get zeros after the
    // sign, and long ones lose their leading digits. For -1234 in width 2 the sign takes one place
    // and only "4" is left. The sign belongs to radix 10; in radix 16 the value -1 shows its
    // 32-bit pattern, which width 4 cuts to "ffff" and width 10 extends with zeros. The smallest
    // long is listed because its magnitude does not fit a long.
    const Case cases[] = {
        {-7, 10, 3, "-07"},
        {-5, 10, 4, "-005"},
        {1234, 10, 2, "34"},
        {-1234, 10, 2, "-4"},
        {255, 16, 0, "ff"},
        {-1, 16, 0, "ffffffff"},
        {-1, 16, 4, "ffff"},
        {-1, 16, 10, "00ffffffff"},
        {5, 2, 0, "101"},
        {35, 36, 0, "z"},
        {0, 10, 0, "0"},
        {0, 10, 3, "000"},
        {-2147483647L - 1, 10, 0, "-2147483648"},
        {42, 10, 2, "42"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(AnsiString::ToString(c.value, c.radix, c.width)), c.expected)
            << c.value << " radix " << c.radix << " width " << c.width;
        AnsiString out("junk");
        // The int overload must give the same text as the long one; the cast loses nothing, both
        // types being 32 bits here.
        AnsiString::ToString(out, static_cast<int>(c.value), c.radix, c.width);
        EXPECT_EQ(Str(out), c.expected) << "int form of " << c.value;
    }
}

TEST(AnsiStringNumbers, UnsignedToStringWithRadixAndWidth)
{
    struct Case {
        unsigned long value;
        int radix;
        unsigned width;
        const char* expected;
    };
    // The largest value has all bits set and must not come out as -1.
    const Case cases[] = {
        {1234, 10, 2, "34"},
        {7, 10, 3, "007"},
        {4294967295ul, 10, 0, "4294967295"},
        {4294967295ul, 16, 0, "ffffffff"},
        {10, 16, 2, "0a"},
        {0, 2, 0, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(AnsiString::ToString(c.value, c.radix, c.width)), c.expected) << c.value;
        EXPECT_EQ(Str(AnsiString::ToString(static_cast<unsigned int>(c.value), c.radix, c.width)),
                  c.expected);
    }
}

TEST(AnsiStringNumbers, RadixOutsideTwoToThirtySixRaises)
{
    // Both neighbours of the valid range are tried, and -10, whose sign must not be ignored.
    for (int radix : {0, 1, 37, -10}) {
        AnsiString out("kept");
        EXPECT_TRUE(FailsCheck([&] { AnsiString::ToString(out, 5, radix, 0); },
                               "AnsiString::ToString", "radix>=2&&radix<=36"));
        // The check has to come before the output is touched.
        EXPECT_EQ(Str(out), "kept");
    }
}

TEST(AnsiStringNumbers, FloatingTextForms)
{
    struct Case {
        double value;
        Obrin::StringFloatFormat format;
        unsigned width, precision;
        char delim;
        const char* expected;
    };
    // Precision 0 differs by format: sfGeneral still writes 3.5 in full, while sfFixed drops the
    // decimals and the delimiter. In sfGeneral the precision counts significant digits, so 3 gives
    // "1,23e+03", the same text sfExponent gives with 2 decimals. Width pads with spaces on the
    // left, not with zeros as for integers: "1,500" gets three to reach 8.
    const Case cases[] = {
        {3.5, Obrin::sfGeneral, 0, 0, ',', "3,5"},
        {-0.25, Obrin::sfGeneral, 0, 0, '.', "-0.25"},
        {100.0, Obrin::sfGeneral, 0, 0, ',', "100"},
        {1234.5678, Obrin::sfGeneral, 0, 3, ',', "1,23e+03"},
        {2.0 / 3, Obrin::sfFixed, 0, 2, ',', "0,67"},
        {12.0, Obrin::sfFixed, 0, 0, ',', "12"},
        {1.5, Obrin::sfFixed, 8, 3, ',', "   1,500"},
        {1234.5, Obrin::sfExponent, 0, 2, ',', "1,23e+03"},
        {1.0 / 0.0, Obrin::sfGeneral, 0, 0, ',', "inf"},
        {-1.0 / 0.0, Obrin::sfFixed, 0, 2, ',', "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(AnsiString::ToString(c.value, c.format, c.width, c.precision, c.delim)),
                  c.expected)
            << c.value;
    EXPECT_EQ(Str(AnsiString::ToString(0.5f, Obrin::sfGeneral, 0, 0, ',')), "0,5");
    EXPECT_EQ(Str(AnsiString::ToString(0.1L, Obrin::sfGeneral, 0, 0, ',')), "0,1");
    AnsiString out;
    // This value is beyond any 64-bit integer, yet a double holds it exactly, so all 22 digits can
    // be compared.
    AnsiString::ToString(out, 1e21L, Obrin::sfFixed, 0, 0, ',');
    EXPECT_EQ(Str(out), "1000000000000000000000");
}

TEST(AnsiStringNumbers, ToIntValues)
{
    struct Case {
        const char* text;
        int expected;
    };
    // White space in front is skipped, and a sign without digits reads as 0. Overflow does not
    // raise: 4294967296 is 2 to the power of 32 and wraps to 0.
    const Case cases[] = {
        {"  -42", -42},
        {"+17", 17},
        {"+", 0},
        {"-", 0},
        {"0", 0},
        {"\t\n 7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"4294967296", 0},
        {"2147483648", -2147483647 - 1}, // wrapping 32-bit arithmetic
    };
    for (const Case& c : cases) EXPECT_EQ(AnsiString(c.text).ToInt(), c.expected) << c.text;
}

TEST(AnsiStringNumbers, ToIntFailures)
{
    struct Case {
        const char* text;
        const char* condition;
    };
    // The condition tells where parsing stopped. "i<count" means that nothing followed the white
    // space, "IsDigit(sign)" that the first character was neither sign nor digit, and "IsDigit(c)"
    // that a later one was no digit. In "--1" the first minus is taken as the sign and the second
    // fails. White space is allowed in front but not behind, so "42 " fails.
    const Case cases[] = {
        {"", "i<count"},           {"   ", "i<count"},    {"x", "IsDigit(sign)"},
        {"42 ", "IsDigit(c)"},     {"4x2", "IsDigit(c)"}, {"--1", "IsDigit(c)"},
        {"\xB3", "IsDigit(sign)"},
    };
    for (const Case& c : cases) {
        const AnsiString s(c.text);
        EXPECT_TRUE(FailsCheck([&] { s.ToInt(); }, "AnsiString::ToInt", c.condition)) << c.text;
        EXPECT_EQ(s.ToIntDef(9), 9) << c.text;
    }
    EXPECT_EQ(AnsiString("12").ToIntDef(9), 12);
}

TEST(AnsiStringNumbers, ToHexInt)
{
    // 1 * 256 + 10 * 16 + 15 = 431, with both letter cases mixed.
    EXPECT_EQ(AnsiString("1aF").ToHexInt(), 431);
    // Eight digits fill all 32 bits, so the result is negative.
    EXPECT_EQ(AnsiString("  ffffffff").ToHexInt(), -1);
    EXPECT_EQ(AnsiString("123456789").ToHexInt(), 0x23456789) << "high bits drop out";
    struct Case {
        const char* text;
        const char* condition;
    };
    // Neither a 0x prefix nor a sign is taken, unlike the sign in ToInt.
    const Case cases[] = {{"0x1A", "IsHexDigit(c)"},
                          {"", "i<count"},
                          {" ", "i<count"},
                          {"-1", "IsHexDigit(c)"},
                          {"1 ", "IsHexDigit(c)"}};
    for (const Case& c : cases) {
        const AnsiString s(c.text);
        EXPECT_TRUE(FailsCheck([&] { s.ToHexInt(); }, "AnsiString::ToHexInt", c.condition))
            << c.text;
        EXPECT_EQ(s.ToHexIntDef(-5), -5);
    }
}

TEST(AnsiStringNumbers, ToDouble)
{
    struct Case {
        const char* text;
        char delim;
        double expected;
    };
    // A point is accepted even when the delimiter is a comma. Empty text gives 0.0, whereas ToInt
    // raises on it. The expected values are exact in binary, so plain equality is enough.
    const Case cases[] = {
        {"3,5", ',', 3.5}, {"3.5", ',', 3.5},    {"  -0,25", ',', -0.25},
        {"", ',', 0.0},    {"1e3", ',', 1000.0}, {"2.5", '.', 2.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiString(c.text).ToDouble(c.delim), c.expected) << c.text;
    // Each text leaves something unread after the number, or has no number at all; the second
    // comma in "1,2,3" is such a remainder.
    const char* bad[] = {"3,5x", "3,5 ", "1,2,3", "abc"};
    for (const char* text : bad) {
        const AnsiString s(text);
        EXPECT_TRUE(FailsCheck([&] { s.ToDouble(','); }, "AnsiString::ToDouble", "!*endptr"))
            << text;
        EXPECT_EQ(s.ToDoubleDef(-1.0, ','), -1.0);
    }
}

TEST(AnsiStringNumbers, ToDoubleOfLongTextFailsWithoutOverrun)
{
    const AnsiString ok(std::string(48, '0').append("1").c_str());
    EXPECT_EQ(ok.ToDouble(','), 1.0) << "49 characters fit the copy";
    // Text too long for the copy must raise, not yield the value of a cut-off part.
    const AnsiString tooLong(std::string(200, '1').c_str());
    EXPECT_TRUE(FailsCheck([&] { tooLong.ToDouble(','); }, "AnsiString::ToDouble", "!*endptr"));
    // Even with an explicit length of 3 the constructor stops at the zero byte, which is why the
    // next string is put together character by character.
    const AnsiString withNul("1\0"
                             "5",
                             3);
    EXPECT_EQ(withNul.Length(), 1u);
    AnsiString nulInside("1");
    nulInside.Append('\0');
    nulInside.Append('5');
    // Read as C text this would end after "1" and pass as a number; the raise keeps the hidden "5"
    // from being dropped silently.
    EXPECT_TRUE(FailsCheck([&] { nulInside.ToDouble(','); }, "AnsiString::ToDouble", "!*endptr"));
}

TEST(AnsiStringNumbers, StringOfAndSpace)
{
    EXPECT_EQ(Str(AnsiString::StringOf('*', 3)), "***");
    EXPECT_EQ(Str(AnsiString::Space(2)), "  ");
    EXPECT_TRUE(AnsiString::StringOf('x', 0).IsEmpty());
}

} // namespace

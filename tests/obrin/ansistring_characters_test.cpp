/*
 * Pins how AnsiString classifies single characters, maps their case, reads digit values and picks
 * its number delimiters. The first two tests run tables of bytes through the static functions, and
 * the case test also changes a whole string in place. Results for bytes above 0x7F hang on the
 * machine's ANSI code page, and the delimiters on its user locale, so the tests need a matching
 * setup.
 */
#include "exception_expect.h"

#include <Obrin/AnsiString.h>

#include <gtest/gtest.h>

#include <windows.h>

using Obrin::AnsiString;

namespace {

// Windows-1251 letters: 0xC0 is А, 0xE0 is а, 0xA8 is Ё, 0xB8 is ё.
TEST(AnsiStringCharacters, ClassesOnTheAnsiCodePage)
{
    struct Case {
        unsigned char c;
        bool alpha, alnum, lower, upper, digit, control, punct, space, hex;
    };
    // The no-break space 0xA0 falls into no class at all, not even space, while tab and carriage
    // return count as both control and space.
    const Case cases[] = {
        {'a', 1, 1, 1, 0, 0, 0, 0, 0, 1},  {'G', 1, 1, 0, 1, 0, 0, 0, 0, 0},
        {'7', 0, 1, 0, 0, 1, 0, 0, 0, 1},  {' ', 0, 0, 0, 0, 0, 0, 0, 1, 0},
        {'\t', 0, 0, 0, 0, 0, 1, 0, 1, 0}, {'\r', 0, 0, 0, 0, 0, 1, 0, 1, 0},
        {0x7F, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {'!', 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {'~', 0, 0, 0, 0, 0, 0, 1, 0, 0},  {0x00, 0, 0, 0, 0, 0, 1, 0, 0, 0},
        {0xC0, 1, 1, 0, 1, 0, 0, 0, 0, 0}, {0xE0, 1, 1, 1, 0, 0, 0, 0, 0, 0},
        {0xA8, 1, 1, 0, 1, 0, 0, 0, 0, 0}, {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0xB9, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // № is no punctuation of the "C" locale
    };
    for (const Case& t : cases) {
        const char c = static_cast<char>(t.c);
        // Traced as a number, because many of these bytes would not print legibly.
        SCOPED_TRACE(static_cast<int>(t.c));
        EXPECT_EQ(AnsiString::IsAlpha(c), t.alpha);
        EXPECT_EQ(AnsiString::IsAlNum(c), t.alnum);
        EXPECT_EQ(AnsiString::IsLower(c), t.lower);
        EXPECT_EQ(AnsiString::IsUpper(c), t.upper);
        EXPECT_EQ(AnsiString::IsDigit(c), t.digit);
        EXPECT_EQ(AnsiString::IsControl(c), t.control);
        EXPECT_EQ(AnsiString::IsPunct(c), t.punct);
        EXPECT_EQ(AnsiString::IsSpace(c), t.space);
        EXPECT_EQ(AnsiString::IsHexDigit(c), t.hex);
        // Expected for every row, control bytes 0x00 and 0x7F included.
        EXPECT_TRUE(AnsiString::IsPrint(c));
    }
}

TEST(AnsiStringCharacters, CaseMappingFollowsTheCodePage)
{
    struct Case {
        unsigned char lower, upper;
    };
    // The last pair lies 0x10 apart and the others 0x20, so adding a fixed offset would not pass.
    const Case cases[] = {{'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xFF, 0xDF}, {0xB8, 0xA8}};
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiString::ToUpper(static_cast<char>(c.lower)), static_cast<char>(c.upper))
            << int(c.lower);
        EXPECT_EQ(AnsiString::ToLower(static_cast<char>(c.upper)), static_cast<char>(c.lower))
            << int(c.upper);
    }
    EXPECT_EQ(AnsiString::ToUpper('5'), '5');
    AnsiString word("\xEF\xF0\xE8\xE2\xE5\xF2 World"); // привет
    // Without an argument the call changes the string itself, whereas the static form returns the
    // mapped character.
    word.ToUpper();
    EXPECT_STREQ(word.CharPointer(), "\xCF\xD0\xC8\xC2\xC5\xD2 WORLD");
    word.ToLower();
    EXPECT_STREQ(word.CharPointer(), "\xEF\xF0\xE8\xE2\xE5\xF2 world");
}

TEST(AnsiStringCharacters, DigitValues)
{
    EXPECT_EQ(AnsiString::ToDigit('7'), 7);
    EXPECT_EQ(AnsiString::ToHexDigit('f'), 15);
    EXPECT_EQ(AnsiString::ToHexDigit('A'), 10);
    EXPECT_EQ(AnsiString::ToHexDigit('9'), 9);
    // A hexadecimal letter is no decimal digit, so 'a' raises here although ToHexDigit takes it.
    EXPECT_TRUE(FailsCheck([] { AnsiString::ToDigit('a'); }, "AnsiString::ToDigit", "IsDigit(c)"));
    EXPECT_TRUE(
        FailsCheck([] { AnsiString::ToHexDigit('g'); }, "AnsiString::ToHexDigit", "IsHexDigit(c)"));
}

TEST(AnsiStringCharacters, LocaleDelimiters)
{
    EXPECT_EQ(AnsiString::DecimalDelimiter(), ',') << "the test runner's Russian locale";
    char group[8] = {};
    // The expected separator is read from the system, as it differs between locales; a result of 0
    // would mean the call failed and group holds nothing to compare.
    ASSERT_GT(::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, group, sizeof(group)), 0);
    EXPECT_EQ(AnsiString::GroupDelimiter(), group[0]);
}

} // namespace

// The test runner promises a Russian Windows: the driver's text conversion and
// the libraries' locale defaults are only checked meaningfully under it.
#include <windows.h>

#include <gtest/gtest.h>

TEST(TestEnvironment, CodePagesAreRussian)
{
    EXPECT_EQ(GetACP(), 1251u);
    EXPECT_EQ(GetOEMCP(), 866u);
}

TEST(TestEnvironment, CharToOemTurnsCyrillicInto866)
{
    char text[] = "\xC8\xD2\xCE\xC3\xCE"; // ИТОГО in Windows-1251
    ASSERT_TRUE(CharToOemA(text, text));
    EXPECT_STREQ(text, "\x88\x92\x8E\x83\x8E");
}

TEST(TestEnvironment, DecimalSeparatorIsComma)
{
    char sep[8] = {};
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, sizeof sep), 0);
    EXPECT_STREQ(sep, ",");
}

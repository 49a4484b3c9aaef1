// Texts between fixed code pages, UTF-16 and UTF-8, as the tools and the
// hub show the register's and the object's texts. The suite also runs
// under a locale whose ANSI code page is 1252: the results must not move.

#include <gtest/gtest.h>

#include <string>

#include "CodePageText.h"

using namespace Tavro;

namespace {

// A code page number no Windows system has.
constexpr unsigned kNoSuchCodePage = 54321;

struct ToUtf8Case {
    const char* name;
    std::string text;
    unsigned codePage;
    std::string utf8;
};

TEST(CodePageText, TextsOfANamedCodePageAsUtf8)
{
    const ToUtf8Case cases[] = {
        {"866 the register's", "\x88\x92\x8E\x83\x8E 12", 866, u8"ИТОГО 12"},
        {"1251 the object's", "\xC8\xD2\xCE\xC3\xCE \xB3", 1251, u8"ИТОГО і"},
        {"UTF-8 unchanged", u8"ИТОГО", CP_UTF8, u8"ИТОГО"},
        {"a zero inside is kept", std::string("A\0B", 3), 866, std::string("A\0B", 3)},
        {"empty", "", 866, ""},
        {"unknown code page", "ABC", kNoSuchCodePage, ""},
    };
    for (const ToUtf8Case& c : cases) EXPECT_EQ(CodePageUtf8(c.text, c.codePage), c.utf8) << c.name;
}

struct FromWideCase {
    const char* name;
    std::wstring wide;
    unsigned codePage;
    std::string text;
    bool lossy;
};

TEST(CodePageText, WideTextInANamedCodePageSaysWhenALetterIsLost)
{
    const FromWideCase cases[] = {
        {"1251 holds i", L"\x0418\x0422 \x0456", 1251, "\xC8\xD2 \xB3", false},
        {"866 has no i", L"\x0418\x0422 \x0456", 866, "\x88\x92 ?", true},
        {"UTF-8 holds all", L"\x0418\x0456", CP_UTF8, u8"Иі", false},
        {"empty", L"", 1251, "", false},
        {"unknown code page", L"ABC", kNoSuchCodePage, "", true},
    };
    for (const FromWideCase& c : cases) {
        bool lossy = !c.lossy;
        EXPECT_EQ(CodePageOfWide(c.wide, c.codePage, &lossy), c.text) << c.name;
        EXPECT_EQ(lossy, c.lossy) << c.name;
        EXPECT_EQ(CodePageOfWide(c.wide, c.codePage), c.text) << c.name << " (no lossy flag)";
    }
}

TEST(CodePageText, Utf8RoundTripsThroughUtf16)
{
    const std::string utf8 = u8"Чек № 7: ИТОГО €";
    const std::wstring wide = WideOfCodePage(utf8, CP_UTF8);
    EXPECT_EQ(wide, L"\x0427\x0435\x043A \x2116 7: \x0418\x0422\x041E\x0413\x041E \x20AC");
    EXPECT_EQ(CodePageOfWide(wide, CP_UTF8), utf8);
    EXPECT_TRUE(WideOfCodePage("ABC", kNoSuchCodePage).empty());
}

} // namespace

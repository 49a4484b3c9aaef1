/*
 * Pins the comparison and search functions of AnsiString. Compare gives a three-way code, and the
 * searches give a zero-based index or NotFound. Searches take a start and a count that form a
 * window, which runs forward from start for the First functions and backward from it for the Last
 * ones. The final test repeats some of this on a string whose storage is split.
 */
#include <Obrin/AnsiString.h>

#include <gtest/gtest.h>

using Obrin::AnsiString;
using Obrin::NotFound;

namespace {

TEST(AnsiStringCompare, OrderAndCaseFolding)
{
    struct Case {
        const char* a;
        const char* b;
        unsigned long flags;
        unsigned long expected;
    };
    // The result is 0 for equal, 1 if the left side sorts first and 2 if the right side does, so
    // it cannot be tested by sign as with strcmp. A text that is a prefix of the other sorts
    // first.
    const Case cases[] = {
        {"abc", "abd", 0, 1},
        {"abd", "abc", 0, 2},
        {"abc", "ab", 0, 2},
        {"ab", "abc", 0, 1},
        {"abc", "abc", 0, 0},
        {"ABC", "abc", 1, 0},
        {"ABC", "abc", 0, 1},
        {"", "", 0, 0},
        {"", "a", 0, 1},
        {"\xC0", "A", 0, 1},            // bytes above 0x7F sort first (signed)
        {"\xE0\xE1", "\xC0\xC1", 1, 0}, // аб and АБ without regard to case
        {"key", "KEY", 2, 2},           // only bit 0 has a meaning
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiString(c.a).Compare(AnsiString(c.b), c.flags), c.expected)
            << c.a << " / " << c.b;
        EXPECT_EQ(AnsiString(c.a).Compare(c.b, c.flags), c.expected) << c.a << " / " << c.b;
    }
    // A null pointer compares like an empty text.
    EXPECT_EQ(AnsiString("").Compare(static_cast<const char*>(nullptr), 0), 0u);
    EXPECT_EQ(AnsiString("a").Compare(static_cast<const char*>(nullptr), 0), 2u);
    EXPECT_TRUE(AnsiString("a") <= "a");
    EXPECT_TRUE(AnsiString("a") <= AnsiString("b"));
    EXPECT_FALSE(AnsiString("b") <= "a");
    EXPECT_TRUE(AnsiString("b") >= "a");
    EXPECT_FALSE(AnsiString("a") >= AnsiString("b"));
}

TEST(AnsiStringSearch, SubstringSearchInWindows)
{
    const AnsiString s("abcabc");
    struct Case {
        bool last;
        const char* what;
        unsigned long start, count, expected;
    };
    // The whole match must lie inside the window: from 2 with count 3 only indexes 2 to 4 are
    // seen, and "bc" at 4 needs index 5 too, so count 4 is the least that finds it. For FindLast
    // start is the last index seen, with 0 standing for the end of the text: 5 with count 2 sees
    // indexes 4 and 5. A count of 0 sets no limit and one too large is clipped. A start past the
    // end finds nothing and does not raise, and an empty search text is never found.
    const Case cases[] = {
        {false, "bc", 0, 0, 1},        {true, "bc", 0, 0, 4},
        {true, "xy", 0, 0, NotFound},  {false, "", 0, 0, NotFound},
        {true, "", 0, 0, NotFound},    {false, "bc", 2, 0, 4},
        {false, "bc", 2, 3, NotFound}, {false, "bc", 2, 4, 4},
        {false, "abc", 0, 100, 0},     {false, "abcabcd", 0, 0, NotFound},
        {false, "a", 6, 0, NotFound},  {true, "bc", 3, 0, 1},
        {true, "bc", 2, 0, 1},         {true, "bc", 1, 0, NotFound},
        {true, "bc", 5, 2, 4},         {true, "bc", 5, 1, NotFound},
        {true, "abc", 5, 0, 3},        {true, "c", 9, 0, NotFound},
    };
    for (const Case& c : cases) {
        const unsigned long got = c.last ? s.FindLast(AnsiString(c.what), c.start, c.count)
                                         : s.FindFirst(AnsiString(c.what), c.start, c.count);
        EXPECT_EQ(got, c.expected)
            << (c.last ? "FindLast " : "FindFirst ") << c.what << " " << c.start << "," << c.count;
    }
    EXPECT_EQ(AnsiString().FindFirst(AnsiString("a")), NotFound);
    // NotFound has all bits set, so code that keeps the result in a signed long can compare it
    // with -1.
    EXPECT_EQ(static_cast<long>(AnsiString("a").FindFirst(AnsiString("b"))), -1L);
}

TEST(AnsiStringSearch, CharacterAndSetSearches)
{
    const AnsiString s("a,b,c");
    EXPECT_EQ(s.FindLastOf(',', 0, 0), 3u);
    // Looks back over indexes 2, 1 and 0, and finds the comma at 1.
    EXPECT_EQ(s.FindLastOf(',', 2, 0), 1u);
    EXPECT_EQ(s.FindLastOf(',', 2, 1), NotFound) << "window of index 2 only";
    EXPECT_EQ(s.FindFirstOf(',', 0, 0), 1u);
    EXPECT_EQ(s.FindFirstOf(',', 2, 0), 3u);
    EXPECT_EQ(s.FindFirstOf(',', 2, 1), NotFound);
    EXPECT_EQ(s.FindFirstNotOf('a', 0, 0), 1u);
    EXPECT_EQ(s.FindLastNotOf('c', 0, 0), 3u);
    EXPECT_EQ(s.FindFirstOf(AnsiString("cb"), 0, 0), 2u);
    EXPECT_EQ(s.FindLastOf(AnsiString("ab"), 0, 0), 2u);
    EXPECT_EQ(s.FindFirstNotOf(AnsiString("a,"), 0, 0), 2u);
    // Going back from the end, "c" and "," are in the set, so "b" at 2 is the first that is not.
    EXPECT_EQ(s.FindLastNotOf(AnsiString("c,"), 0, 0), 2u);
    EXPECT_EQ(s.FindFirstOf(AnsiString(), 0, 0), NotFound) << "an empty set never matches";
    EXPECT_EQ(s.FindFirstNotOf(AnsiString(), 1, 0), 1u) << "an empty set always matches NotOf";
    EXPECT_EQ(s.FindLastNotOf(AnsiString(), 0, 0), 4u);
    EXPECT_EQ(AnsiString("   ").FindFirstNotOf(' ', 0, 0), NotFound);
    EXPECT_EQ(AnsiString().FindLastOf(',', 0, 0), NotFound);
    // An empty text has no character to match, whatever the set.
    EXPECT_EQ(AnsiString().FindFirstNotOf(AnsiString(), 0, 0), NotFound);
    EXPECT_EQ(s.FindFirstOf('a', 5, 0), NotFound);
}

TEST(AnsiStringSearch, SearchesSeeAcrossTheEndOfTheRing)
{
    // Characters put in front live at the end of the block, so the text is
    // split in two pieces of storage.
    AnsiString s("world");
    // Put in front of "world", so the boundary between the pieces falls just before the "w".
    s.Insert("hello ");
    ASSERT_STREQ(s.CharPointer(), "hello world");
    // The same text built by appending, to compare equal contents stored in different ways.
    AnsiString t("hello");
    t.Append(" world");
    // The match begins in the first piece and ends in the second.
    EXPECT_EQ(s.FindFirst(AnsiString("o w")), 4u);
    EXPECT_EQ(s.FindLast(AnsiString("lo wo")), 3u);
    EXPECT_EQ(s.Compare(t), 0u);
    EXPECT_EQ(s.Compare("hello worle"), 1u) << "a difference in the second piece";
    EXPECT_EQ(s.Compare(AnsiString("hello worlc")), 2u);
    EXPECT_EQ(s.Compare("hellO world"), 2u) << "a difference in the first piece";
    EXPECT_EQ(s.Compare("HELLO WORLD", 1), 0u);
    // The cut spans both pieces as well.
    EXPECT_EQ(s.Substring(3, 5).Compare("lo wo"), 0u);
}

} // namespace

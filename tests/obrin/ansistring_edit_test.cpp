/*
 * Pins the operations that cut, copy and change an AnsiString, down to the texts of the checks
 * they raise. The tests mostly run a table of cases, each on a fresh string or buffer, and compare
 * the result through Str. Targets are filled with old text or marker bytes beforehand, so
 * leftovers and writes past the end show up. Where a call must raise, FailsCheck gets the function
 * and condition texts, and in several tests the target is then compared to prove it was left
 * alone.
 */
#include "exception_expect.h"

#include <Obrin/AnsiString.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using Obrin::AnsiString;

namespace {

// Builds the text from pointer and length, so a zero byte inside it does not end the comparison
// early and a wrong Length() is noticed.
std::string Str(const AnsiString& s)
{
    return std::string(s.CharPointer(), s.Length());
}

TEST(AnsiStringExtract, Substring)
{
    const AnsiString s("abc");
    struct Case {
        unsigned long start, count;
        const char* expected;
    };
    // A count of 0 means up to the end, so {1, 0} gives "bc". The start may equal the length, as
    // in {3, 0}, and then gives an empty string.
    const Case cases[] = {{1, 0, "bc"}, {3, 0, ""}, {0, 3, "abc"}, {1, 1, "b"}, {0, 0, "abc"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Str(s.Substring(c.start, c.count)), c.expected) << c.start << "," << c.count;
        // The old text must be replaced, not added to.
        AnsiString out("junk");
        s.Substring(out, c.start, c.count);
        EXPECT_EQ(Str(out), c.expected);
    }
    // Start 2 is valid by itself but 2 + 2 is beyond the length 3; start 4 is already beyond it.
    for (unsigned long start : {2ul, 4ul}) {
        AnsiString out("kept");
        EXPECT_TRUE(FailsCheck([&] { s.Substring(out, start, 2); }, "AnsiString::Substring",
                               "start+count<=Length()"));
        EXPECT_EQ(Str(out), "kept");
    }
    // In unsigned long arithmetic 1 + ~0UL wraps to 0, which a plain sum would accept as within
    // the length. The call has to raise all the same.
    EXPECT_TRUE(FailsCheck([&] { s.Substring(1, ~0UL); }, "AnsiString::Substring",
                           "start+count<=Length()"));
    AnsiString self("hello");
    // Source and target are one object, so the source characters must not be lost before they have
    // been copied.
    self.Substring(self, 1, 3);
    EXPECT_EQ(Str(self), "ell") << "a string cut into itself";
}

TEST(AnsiStringExtract, CopyToBuffer)
{
    const AnsiString s("abcdef");
    struct Case {
        unsigned long start, count;
        const char* expected;
    };
    // Unlike Substring, Copy clips a count that is too large: {4, 10} gives the two characters
    // left, "ef".
    const Case cases[] = {{0, 0, "abcdef"}, {2, 3, "cde"}, {4, 10, "ef"}, {5, 0, "f"}};
    for (const Case& c : cases) {
        char buffer[16];
        // With no zero byte in the buffer beforehand, the comparison below only works if Copy
        // writes the terminator itself.
        std::memset(buffer, '#', sizeof(buffer));
        s.Copy(buffer, c.start, c.count);
        EXPECT_STREQ(buffer, c.expected);
    }
    char buffer[4] = "xyz";
    AnsiString().Copy(buffer, 99, 0);
    EXPECT_STREQ(buffer, "") << "an empty string skips the start check";
    EXPECT_TRUE(FailsCheck([&] { s.Copy(nullptr, 0, 0); }, "AnsiString::Copy", "str"));
    // Start 6 equals the length and raises here, while Substring accepts a start at the very end.
    EXPECT_TRUE(FailsCheck([&] { s.Copy(buffer, 6, 0); }, "AnsiString::Copy", "start<Length()"));
}

TEST(AnsiStringExtract, CopyAndFillWritesExactlyLengthBytes)
{
    const AnsiString s("abcdef");
    struct Case {
        unsigned long length, start, count;
        const char* expected;
    };
    // The length is that of the target field, and start and count choose the source part. {5, 2,
    // 2} takes "cd" and fills the other three bytes; {4, 0, 0} cuts the text to four.
    const Case cases[] = {
        {8, 0, 0, "abcdef**"}, {4, 0, 0, "abcd"}, {5, 2, 2, "cd***"},
        {3, 4, 0, "ef*"},      {3, 0, 10, "abc"}, // count beyond length is clipped to length
    };
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof(buffer));
        s.CopyAndFill(buffer, c.length, '*', c.start, c.count);
        // No terminator is written, so the text has to be read back with its length.
        EXPECT_EQ(std::string(buffer, c.length), c.expected);
        EXPECT_EQ(buffer[c.length], '#') << "nothing written past length";
    }
    char buffer[4] = {'#', '#', '#', '#'};
    AnsiString().CopyAndFill(buffer, 3, '-', 0, 0);
    EXPECT_EQ(std::string(buffer, 4), "---#");
    // A field of length 0 is accepted even with a start far past the text; a raise here would end
    // the test as failed.
    s.CopyAndFill(buffer, 0, '-', 99, 0);
    EXPECT_TRUE(FailsCheck([&] { s.CopyAndFill(nullptr, 3, ' ', 0, 0); }, "AnsiString::CopyAndFill",
                           "str"));
    EXPECT_TRUE(FailsCheck([&] { s.CopyAndFill(buffer, 3, ' ', 6, 0); }, "AnsiString::CopyAndFill",
                           "start<Length()"));
}

TEST(AnsiStringEdit, InsertAndAppend)
{
    struct Case {
        const char* name;
        // Holds the edit as a callable, so that one loop can run calls of quite different
        // signatures.
        std::function<void(AnsiString&)> edit;
        const char* expected;
    };
    // Insert puts text before the given index and Append after it, so Insert at 1 and Append at 0
    // both give "axybc". Inserting the string into itself must use its old content: "a" + "abc" +
    // "bc". Null text changes nothing, and Replace then accepts even index 5 of a three-character
    // string. For Remove a count of 0 means nothing, not the rest.
    const Case cases[] = {
        {"Insert text at 1", [](AnsiString& s) { s.Insert("xy", 1); }, "axybc"},
        {"Append text after 0", [](AnsiString& s) { s.Append("xy", 0); }, "axybc"},
        {"Append text after last", [](AnsiString& s) { s.Append("xy", 2); }, "abcxy"},
        {"Insert char at 2", [](AnsiString& s) { s.Insert('x', 2); }, "abxc"},
        {"Insert char at 0", [](AnsiString& s) { s.Insert('x', 0); }, "xabc"},
        {"Append char after 1", [](AnsiString& s) { s.Append('x', 1); }, "abxc"},
        {"Insert text in front", [](AnsiString& s) { s.Insert("xyz"); }, "xyzabc"},
        {"Insert string in front", [](AnsiString& s) { s.Insert(AnsiString("12")); }, "12abc"},
        {"Insert itself", [](AnsiString& s) { s.Insert(s, 1); }, "aabcbc"},
        {"Append itself after", [](AnsiString& s) { s.Append(s, 0); }, "aabcbc"},
        {"Insert char in front", [](AnsiString& s) { s.Insert('-'); }, "-abc"},
        {"Append null text", [](AnsiString& s) { s.Append(static_cast<const char*>(nullptr)); },
         "abc"},
        {"Insert null text", [](AnsiString& s) { s.Insert(static_cast<const char*>(nullptr), 1); },
         "abc"},
        {"Replace char", [](AnsiString& s) { s.Replace(1, 'X'); }, "aXc"},
        {"Replace text", [](AnsiString& s) { s.Replace(1, "XY"); }, "aXY"},
        {"Replace string", [](AnsiString& s) { s.Replace(0, AnsiString("QQ")); }, "QQc"},
        {"Replace null", [](AnsiString& s) { s.Replace(5, static_cast<const char*>(nullptr)); },
         "abc"},
        {"Remove one", [](AnsiString& s) { s.Remove(1); }, "ac"},
        {"Remove two", [](AnsiString& s) { s.Remove(0, 2); }, "c"},
        {"Remove none", [](AnsiString& s) { s.Remove(3, 0); }, "abc"},
        {"Truncate at length", [](AnsiString& s) { s.Truncate(3); }, "abc"},
        {"Truncate at 1", [](AnsiString& s) { s.Truncate(1); }, "a"},
        {"Reverse", [](AnsiString& s) { s.Reverse(); }, "cba"},
    };
    for (const Case& c : cases) {
        AnsiString s("abc");
        (void)s.CharPointer(); // a cached copy that every edit must drop
        c.edit(s);
        EXPECT_EQ(Str(s), c.expected) << c.name;
        // Read without a length this time, so the terminating zero is checked as well.
        EXPECT_EQ(std::string(s.CharPointer()), c.expected) << c.name;
    }
    AnsiString empty;
    // Insert without a position works on an empty string, whereas Insert at index 0 raises there,
    // as the next test shows.
    empty.Insert("ab");
    EXPECT_EQ(Str(empty), "ab") << "text put in front of nothing";
}

TEST(AnsiStringEdit, EditChecksRaiseAndChangeNothing)
{
    struct Case {
        std::function<void(AnsiString&)> edit;
        const char* function;
        const char* condition;
    };
    // Several checks sit in the container template, whose function text carries its parameter
    // names unexpanded.
    const char* dyn = "Dynamic<Item,ChunkSize,StorageManager>::";
    // These strings must outlive the table below, which keeps only their c_str() pointers.
    const std::string insert = std::string(dyn) + "Insert", append = std::string(dyn) + "Append",
                      remove = std::string(dyn) + "Remove", itemAt = std::string(dyn) + "ItemAt";
    // An index equal to the length is refused by Insert, so text goes to the end through Append.
    // Ranges are checked by their end: Replace at 2 with two characters would reach 4 in a string
    // of 3. Replacing one character reports the index check of ItemAt, while the text and string
    // forms report their own, with differently spelled conditions.
    const Case cases[] = {
        {[](AnsiString& s) { s.Insert('x', 3); }, insert.c_str(), "before<count"},
        {[](AnsiString& s) { s.Insert("xy", 3); }, insert.c_str(), "before<count"},
        {[](AnsiString& s) { s.Insert(AnsiString("xy"), 7); }, insert.c_str(), "before<count"},
        {[](AnsiString& s) { s.Append('x', 3); }, append.c_str(), "after<count"},
        {[](AnsiString& s) { s.Append("xy", 3); }, append.c_str(), "after<count"},
        {[](AnsiString& s) { s.Replace(3, 'x'); }, itemAt.c_str(), "index<Length()"},
        {[](AnsiString& s) { s.Replace(2, "xy"); }, "AnsiString::Replace", "at+strLen<=Length()"},
        {[](AnsiString& s) { s.Replace(2, AnsiString("xy")); }, "AnsiString::Replace",
         "at+count<=Length()"},
        {[](AnsiString& s) { s.Remove(3); }, remove.c_str(), "at+count<=Length()"},
        {[](AnsiString& s) { s.Remove(1, 3); }, remove.c_str(), "at+count<=Length()"},
        {[](AnsiString& s) { s.Truncate(4); }, "AnsiString::Truncate", "at<=count"},
    };
    for (const Case& c : cases) {
        AnsiString s("abc");
        EXPECT_TRUE(FailsCheck([&] { c.edit(s); }, c.function, c.condition)) << c.condition;
        EXPECT_EQ(Str(s), "abc");
    }
    AnsiString empty;
    // With a count of 0 no index can satisfy the condition, not even 0.
    EXPECT_TRUE(FailsCheck([&] { empty.Insert('x', 0); }, insert.c_str(), "before<count"));
}

TEST(AnsiStringEdit, Shorten)
{
    struct Case {
        const char* text;
        unsigned long maxLength;
        const char* tail;
        bool result;
        const char* expected;
    };
    // The tail counts towards the limit: 8 less the 3 dots leaves "Hello". Text that already fits
    // stays as it is, even if the tail would not fit, as with "Hi" and 2. If the text is too long
    // and the tail does not fit, the result is false and nothing changes; a limit of 0 is the
    // exception, which empties the text and returns true.
    const Case cases[] = {
        {"Hello world", 8, "...", true, "Hello..."},
        {"Hello", 8, "...", true, "Hello"},
        {"Hello", 0, "...", true, ""},
        {"Hello", 2, "...", false, "Hello"},
        {"Hi", 2, "...", true, "Hi"},
        {"Hello world", 3, "...", true, "..."},
        {"Hello world", 5, "", true, "Hello"},
    };
    for (const Case& c : cases) {
        AnsiString s(c.text);
        EXPECT_EQ(s.Shorten(c.maxLength, AnsiString(c.tail)), c.result)
            << c.text << " " << c.maxLength;
        EXPECT_EQ(Str(s), c.expected) << c.text << " " << c.maxLength;
    }
}

TEST(AnsiStringEdit, Break)
{
    struct Case {
        const char* text;
        unsigned long at;
        const char* delims;
        // With drop the delimiter vanishes from both parts; without it, it stays at the end of the
        // first.
        bool drop, fromEnd, result;
        const char* first;
        const char* rest;
    };
    // A delimiter at index at itself still counts: with 7 the space there is found and the parts
    // are "one two" and "three". Keeping that space makes the first part 8 long, one more than at.
    // For 5 both directions give the same split, since only the space at 3 is in reach. An at of
    // 0, or one not below the length, splits nothing and returns false.
    const Case cases[] = {
        {"one two three", 7, " ", true, true, true, "one two", "three"},
        {"one two three", 20, " ", true, true, false, "one two three", ""},
        {"one two three", 7, " ", false, true, true, "one two ", "three"},
        {"one two three", 5, " ", true, true, true, "one", "two three"},
        {"one two three", 5, " ", true, false, true, "one", "two three"},
        {"abcdefgh", 3, " ", true, true, true, "abc", "defgh"}, // no delimiter: hard split
        {"abcdefgh", 3, " ", true, false, true, "abc", "defgh"},
        {"abc", 3, " ", true, false, false, "abc", ""},
        {"abc", 0, " ", true, false, false, "abc", ""},
        {"a,b;c", 4, ";,", true, true, true, "a,b", "c"},
    };
    for (const Case& c : cases) {
        // The old rest must be gone even when nothing is split.
        AnsiString s(c.text), rest("old rest");
        EXPECT_EQ(s.Break(c.at, rest, AnsiString(c.delims), c.drop, c.fromEnd), c.result)
            << c.text << " " << c.at;
        EXPECT_EQ(Str(s), c.first) << c.text << " " << c.at;
        EXPECT_EQ(Str(rest), c.rest) << c.text << " " << c.at;
    }
}

TEST(AnsiStringEdit, BreakCRLF)
{
    struct Case {
        const char* text;
        bool result;
        const char* first;
        const char* rest;
    };
    // CR and LF in either order make one line end, but the same character twice makes two, so
    // "a\n\nb" leaves "\nb". Only the first line end is used up. "a\r" returns true with an empty
    // rest, so a caller has to go by the result, not by rest, to know whether a line end was
    // found.
    const Case cases[] = {
        {"a\r\nb", true, "a", "b"},     {"a\n\rb", true, "a", "b"}, {"a\r", true, "a", ""},
        {"a\n", true, "a", ""},         {"ab", false, "ab", ""},    {"a\n\nb", true, "a", "\nb"},
        {"\r\nx\ry", true, "", "x\ry"}, {"a\rb", true, "a", "b"},
    };
    for (const Case& c : cases) {
        AnsiString s(c.text), rest("old");
        EXPECT_EQ(s.BreakCRLF(rest), c.result);
        EXPECT_EQ(Str(s), c.first);
        EXPECT_EQ(Str(rest), c.rest);
    }
}

TEST(AnsiStringEdit, MergeAlignTrim)
{
    AnsiString m;
    // The separator goes only between two non-empty parts: the first merge adds none, and merging
    // an empty string leaves "x" without a trailing comma.
    m.Merge(AnsiString("x"), AnsiString(", "));
    EXPECT_EQ(Str(m), "x");
    m.Merge(AnsiString(), AnsiString(", "));
    EXPECT_EQ(Str(m), "x");
    m.Merge(AnsiString("b"), AnsiString(", "));
    EXPECT_EQ(Str(m), "x, b");

    struct Align {
        unsigned long width;
        Obrin::StringAlignment alignment;
        const char* expected;
    };
    // Centring "ab" in 5 has three fill characters to share, and the odd one goes to the right. A
    // width below the length cuts nothing. An alignment value outside the named ones, here 7,
    // centres.
    const Align aligns[] = {
        {5, Obrin::saCenter, "*ab**"}, {5, Obrin::saRight, "***ab"},
        {5, Obrin::saLeft, "ab***"},   {1, Obrin::saRight, "ab"},
        {0, Obrin::saLeft, "ab"},      {4, static_cast<Obrin::StringAlignment>(7), "*ab*"},
    };
    for (const Align& a : aligns) {
        AnsiString s("ab");
        s.Align(a.width, a.alignment, '*');
        EXPECT_EQ(Str(s), a.expected) << a.width << " " << a.alignment;
    }

    struct Trim {
        const char* text;
        const char* left;
        const char* right;
        const char* both;
    };
    // Only spaces are trimmed; a leading tab stops the trimming and protects the space behind it.
    const Trim trims[] = {
        {"\t a", "\t a", "\t a", "\t a"},
        {"   ", "", "", ""},
        {"  a b  ", "a b  ", "  a b", "a b"},
        {"", "", "", ""},
        {"a", "a", "a", "a"},
    };
    for (const Trim& t : trims) {
        // Each trim works in place, so each needs its own copy.
        AnsiString l(t.text), r(t.text), b(t.text);
        l.TrimLeft();
        r.TrimRight();
        b.Trim();
        EXPECT_EQ(Str(l), t.left) << "[" << t.text << "]";
        EXPECT_EQ(Str(r), t.right) << "[" << t.text << "]";
        EXPECT_EQ(Str(b), t.both) << "[" << t.text << "]";
    }
}

} // namespace

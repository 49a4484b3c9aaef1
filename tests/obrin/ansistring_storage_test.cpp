/*
 * Checks how AnsiString takes in characters, grows and hands its text out again; the byte values
 * for wide text assume a Cyrillic ANSI code page. Content is read in two ways: Bytes walks the
 * stored characters by index, while CharPointer yields a cached zero-terminated copy that a change
 * makes stale. GetStorage exposes the capacity, so allocation and release can be checked along
 * with the text. Apart from the shared EmptyCharString, the tests build their own strings and can
 * run in any order.
 */
#include "exception_expect.h"

#include <Obrin/AnsiString.h>
#include <Obrin/BinaryString.h>
#include <Obrin/UnicodeString.h>

#include <gtest/gtest.h>

#include <string>

using Obrin::AnsiString;

namespace {

// Goes by Length and operator[] instead of CharPointer, so a NUL inside the string and whatever
// follows it would show up in the comparison.
std::string Bytes(const AnsiString& s)
{
    std::string out;
    for (unsigned long i = 0; i < s.Length(); ++i) out += s[i];
    return out;
}

TEST(AnsiStringStorage, ConstructFromTextAndLength)
{
    struct Case {
        const char* str;
        unsigned long len;
        const char* expected;
    };
    // The length is an upper bound: 10 on "abc" still gives three characters. Zero is special and
    // means the whole text, so {"abc", 0} expects "abc" and not an empty string.
    const Case cases[] = {
        {"abc", 2, "ab"}, {"abc", 10, "abc"}, {"abc", 0, "abc"},
        {nullptr, 5, ""}, {"", 0, ""},        {"a\0b", 3, "a"}, // stops early at a NUL
    };
    for (const Case& c : cases) {
        const AnsiString s(c.str, c.len);
        EXPECT_EQ(Bytes(s), c.expected) << (c.str ? c.str : "(null)") << " " << c.len;
    }
    EXPECT_TRUE(AnsiString().IsEmpty());
    EXPECT_EQ(AnsiString().GetStorage().Capacity(), 0u) << "the empty string owns no storage";
}

TEST(AnsiStringStorage, AssignFromTextsAndCharacters)
{
    AnsiString s("old");
    s = "new text";
    EXPECT_EQ(Bytes(s), "new text");
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    s = '\0';
    EXPECT_EQ(s.Length(), 1u) << "a NUL character is one character";
    EXPECT_STREQ(s.CharPointer(), "") << "CharPointer shows the part before the NUL";
    s = 'z';
    EXPECT_EQ(Bytes(s), "z");
    s = s; // self-assignment keeps the string
    EXPECT_EQ(Bytes(s), "z");
    s = AnsiString("copy");
    EXPECT_EQ(Bytes(s), "copy");
}

TEST(AnsiStringStorage, AssignFromWideTextUsesTheAnsiCodePage)
{
    AnsiString s;
    s = L"\x0418\x0422\x041E\x0413\x041E"; // ИТОГО
    // The expected bytes follow code page 1251, where the capitals start at 0xC0: 0x0418 is 8 past
    // 0x0410, which gives 0xC8.
    EXPECT_EQ(Bytes(s), "\xC8\xD2\xCE\xC3\xCE");
    s = static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    s = L'\x0416'; // Ж
    EXPECT_EQ(Bytes(s), "\xC6");
    Obrin::UnicodeString u(L"\x041C\x0438\x0440"); // Мир
    s = u;
    EXPECT_EQ(Bytes(s), "\xCC\xE8\xF0");
    Obrin::BinaryString b;
    s = b;
    EXPECT_TRUE(s.IsEmpty()) << "a null BSTR gives the empty string";
    b = L"bstr";
    s = b;
    EXPECT_EQ(Bytes(s), "bstr");
}

TEST(AnsiStringStorage, AssignFromNumbers)
{
    AnsiString s;
    s = 0u;
    EXPECT_EQ(Bytes(s), "0");
    s = -12;
    EXPECT_EQ(Bytes(s), "-12");
    // Written as a subtraction because 2147483648 does not fit a 32-bit long, so the lowest value
    // cannot be spelled as a plain negated literal.
    s = -2147483647L - 1;
    EXPECT_EQ(Bytes(s), "-2147483648");
    s = 4294967295ul;
    EXPECT_EQ(Bytes(s), "4294967295");
    // Floating values use the user's decimal separator (',' here).
    const char d = AnsiString::DecimalDelimiter();
    s = 2.5;
    EXPECT_EQ(Bytes(s), std::string("2") + d + "5");
    s = 0.1f;
    EXPECT_EQ(Bytes(s), std::string("0") + d + "10000000149011612") << "float widens to double";
    // Seventeen digits would print this as 0.10000000000000001; the expected text is the short
    // form that still reads back as the same double.
    s = 0.1L;
    EXPECT_EQ(Bytes(s), std::string("0") + d + "1");
    s = 1e300;
    EXPECT_EQ(Bytes(s), "1e+300");
}

TEST(AnsiStringStorage, FloatAssignmentReadsBackUnderTheLocale)
{
    // Picked to strain the digit count: a third has no finite decimal form, 1e-310 is subnormal,
    // and the comparison below is exact, not approximate.
    const double values[] = {0.1, 1.0 / 3, -123456.789, 1e-310, 6.02214076e23};
    for (double v : values) {
        AnsiString s;
        s = v;
        EXPECT_EQ(s.ToDouble(AnsiString::DecimalDelimiter()), v) << s.CharPointer();
    }
}

TEST(AnsiStringStorage, CharPointerIsCachedUntilTheNextChange)
{
    AnsiString s("abc");
    const char* p = s.CharPointer();
    EXPECT_STREQ(p, "abc");
    EXPECT_EQ(s.CharPointer(), p) << "one allocation per change, not per call";
    s.Append('d');
    EXPECT_STREQ(s.CharPointer(), "abcd");
    s.ItemAt(0) = 'X';
    EXPECT_STREQ(s.CharPointer(), "Xbcd") << "ItemAt drops the cached text";
    // Text taken from the string's own cache survives its reuse.
    s = s.CharPointer() + 1;
    EXPECT_STREQ(s.CharPointer(), "bcd");
    // The argument points into the cache that this very append makes stale, so the characters have
    // to be taken before the cache is dropped.
    s.Append(s.CharPointer());
    EXPECT_STREQ(s.CharPointer(), "bcdbcd");
}

TEST(AnsiStringStorage, IndexChecks)
{
    AnsiString s("ab");
    EXPECT_EQ(s[1], 'b');
    EXPECT_TRUE(FailsCheck([&] { (void)s[2]; }, "Dynamic<Item,ChunkSize,StorageManager>::ItemAt",
                           "index<Length()"));
    EXPECT_TRUE(FailsCheck([&] { s.ItemAt(2); }, "Dynamic<Item,ChunkSize,StorageManager>::ItemAt",
                           "index<Length()"));
}

TEST(AnsiStringStorage, ConcatenationAndClear)
{
    const AnsiString a("ab");
    EXPECT_EQ(Bytes(a + AnsiString("cd")), "abcd");
    EXPECT_EQ(Bytes(a + "x"), "abx");
    EXPECT_EQ(Bytes(a + 'y'), "aby");
    EXPECT_EQ(Bytes("pre" + a), "preab");
    EXPECT_EQ(Bytes(a), "ab") << "operator+ leaves its operands";
    AnsiString b(a);
    b += "1";
    b += '2';
    // Source and target are the same object: the four characters "ab12" must be read correctly
    // while the string grows to eight.
    b += b;
    EXPECT_EQ(Bytes(b), "ab12ab12");
    b.Clear();
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.GetStorage().Capacity(), 0u) << "Clear frees the storage";
}

TEST(AnsiStringStorage, GrowsInStepsOfTenCharacters)
{
    AnsiString s;
    for (int i = 0; i < 25; ++i) s.Append('x');
    // 25 characters need three steps of ten: 3 * 10 = 30, with five places spare.
    EXPECT_EQ(s.GetStorage().Capacity(), 30u);
    EXPECT_EQ(s.GetStorage().Chunks(), 3u);
    AnsiString t;
    t.Append("1234567890"); // ten at once: the storage of ten single appends
    EXPECT_EQ(t.GetStorage().Capacity(), 10u);
}

TEST(AnsiStringStorage, EmptyCharStringAndDebugMsg)
{
    EXPECT_TRUE(Obrin::EmptyCharString.IsEmpty());
    EXPECT_STREQ(Obrin::EmptyCharString.CharPointer(), "");
    Obrin::DebugMsg("obrin test message\n");
    Obrin::DebugMsg(nullptr); // nothing to show, no fault
}

} // namespace

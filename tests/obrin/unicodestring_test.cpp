/*
 * Exercises the wide string: conversion from and to 8-bit text, assignment from other types,
 * comparison, editing, number parsing and formatting, and character classes. Results mostly go
 * through W, so that they can be compared with plain wide literals. Refused calls are listed in a
 * table with the function and condition each must report. The 8-bit cases assume a Cyrillic ANSI
 * code page.
 */
#include "exception_expect.h"

#include <Obrin/AnsiString.h>
#include <Obrin/BinaryString.h>
#include <Obrin/UnicodeString.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using Obrin::AnsiString;
using Obrin::NotFound;
using Obrin::UnicodeString;

namespace {

// Built from pointer and length, so a zero character inside the string would not cut the text
// short.
std::wstring W(const UnicodeString& s)
{
    return std::wstring(s.CharPointer(), s.Length());
}

TEST(UnicodeString, CyrillicRoundTripThroughTheAnsiCodePage)
{
    // These bytes have the expected code units only under code page 1251, where 0xC8 is U+0418.
    const char* ansi = "\xC8\xD2\xCE\xC3\xCE \xB8\xEB\xEA\xE0"; // ИТОГО ёлка
    UnicodeString u;
    u = ansi;
    EXPECT_EQ(W(u), L"\x0418\x0422\x041E\x0413\x041E \x0451\x043B\x043A\x0430");
    AnsiString back;
    back = u;
    EXPECT_STREQ(back.CharPointer(), ansi);
    UnicodeString fromAnsi;
    fromAnsi = AnsiString(ansi);
    EXPECT_EQ(fromAnsi.Compare(u), 0u);
    fromAnsi = '\xC0';
    EXPECT_EQ(W(fromAnsi), L"\x0410");
    // The cast chooses the 8-bit text overload; a null pointer yields an empty string.
    fromAnsi = static_cast<const char*>(nullptr);
    EXPECT_TRUE(fromAnsi.IsEmpty());
}

TEST(UnicodeString, AssignmentsFromWideTextsBinaryAndNumbers)
{
    UnicodeString u(L"abc", 2);
    EXPECT_EQ(W(u), L"ab");
    u = L"wide";
    EXPECT_EQ(W(u), L"wide");
    u = static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(u.IsEmpty());
    u = L'\x044F';
    EXPECT_EQ(W(u), L"\x044F");
    Obrin::BinaryString b;
    b = L"from bstr";
    u = b;
    EXPECT_EQ(W(u), L"from bstr");
    u = -42;
    EXPECT_EQ(W(u), L"-42");
    u = 7u;
    EXPECT_EQ(W(u), L"7");
    u = 2.5;
    // The expected text follows DecimalDelimiter, which the next line fixes as a comma, so the
    // result is "2,5".
    EXPECT_EQ(W(u), std::wstring(L"2") + UnicodeString::DecimalDelimiter() + L"5");
    EXPECT_EQ(UnicodeString::DecimalDelimiter(), L',');
}

TEST(UnicodeString, ComparesCodeUnitsUnsigned)
{
    // Compare gives 0 for equal, 1 when the left side sorts first and 2 when it sorts last. Here
    // 0x0410 is above 0x41, so the result is 2, while the 8-bit 0xC0 is -64 as a signed character
    // and sorts before 'A'.
    EXPECT_EQ(UnicodeString(L"\x0410").Compare(UnicodeString(L"A")), 2u)
        << "unlike 0xC0 in AnsiString";
    EXPECT_EQ(AnsiString("\xC0").Compare(AnsiString("A")), 1u);
    EXPECT_EQ(UnicodeString(L"\x0430\x0431").Compare(L"\x0410\x0411", 1), 0u);
    EXPECT_EQ(UnicodeString(L"abc").Compare(L"abd", 0), 1u);
    // A null text is accepted and sorts before "abc".
    EXPECT_EQ(UnicodeString(L"abc").Compare(static_cast<const wchar_t*>(nullptr), 0), 2u);
    EXPECT_TRUE(UnicodeString(L"a") <= L"b");
    EXPECT_TRUE(UnicodeString(L"b") >= UnicodeString(L"a"));
}

TEST(UnicodeString, SharedBehaviours)
{
    UnicodeString s(L"abc");
    // The position is the index to append after, so "xy" lands behind the 'a'.
    s.Append(L"xy", 0);
    EXPECT_EQ(W(s), L"axybc");
    EXPECT_EQ(s.FindLast(UnicodeString(L"zz")), NotFound);
    EXPECT_EQ(s.FindFirst(UnicodeString(L"yb")), 2u);
    // The old content of rest must go even when nothing follows the break.
    UnicodeString line(L"a\r"), rest(L"old");
    EXPECT_TRUE(line.BreakCRLF(rest));
    EXPECT_EQ(W(line), L"a");
    EXPECT_TRUE(rest.IsEmpty());
    // The pair "\n\r" counts as one break; otherwise rest would begin with "\r".
    UnicodeString two(L"a\n\rb");
    EXPECT_TRUE(two.BreakCRLF(rest));
    EXPECT_EQ(W(rest), L"b");
    UnicodeString none(L"ab");
    // With no break the call returns false and still empties rest, so the "b" from the previous
    // call does not linger.
    EXPECT_FALSE(none.BreakCRLF(rest));
    EXPECT_TRUE(rest.IsEmpty());
    UnicodeString t(L"  \x0442\x0435\x043A\x0441\x0442  ");
    t.Trim();
    t.ToUpper();
    EXPECT_EQ(W(t), L"\x0422\x0415\x041A\x0421\x0422");
    // Five letters in a width of seven leave one filler on each side.
    t.Align(7, Obrin::saCenter, L'*');
    EXPECT_EQ(W(t), L"*\x0422\x0415\x041A\x0421\x0422*");
    EXPECT_EQ(W(L"x" + UnicodeString(L"y") + L'z'), L"xyz");
    // The width of 3 includes the sign, so only one zero is added.
    EXPECT_EQ(W(UnicodeString::ToString(-7L, 10, 3)), L"-07");
    EXPECT_EQ(W(UnicodeString::ToString(255u, 16, 0)), L"ff");
    EXPECT_EQ(W(UnicodeString::ToString(0.26, Obrin::sfFixed, 0, 1, L',')), L"0,3");
}

TEST(UnicodeString, ConversionsAndTheirChecks)
{
    EXPECT_EQ(UnicodeString(L"  -42").ToInt(), -42);
    // 1 * 256 + 10 * 16 + 15 = 431; both letter cases are accepted.
    EXPECT_EQ(UnicodeString(L"1aF").ToHexInt(), 431);
    EXPECT_EQ(UnicodeString(L"3,5").ToDouble(L','), 3.5);
    EXPECT_EQ(UnicodeString(L"x").ToIntDef(9), 9);
    struct Case {
        std::function<void()> action;
        const char* function;
        const char* condition;
    };
    const Case cases[] = {
        {[] { UnicodeString(L"42 ").ToInt(); }, "UnicodeString::ToInt", "IsDigit(c)"},
        {[] { UnicodeString(L"").ToInt(); }, "UnicodeString::ToInt", "i<count"},
        {[] { UnicodeString(L"x").ToInt(); }, "UnicodeString::ToInt", "IsDigit(sign)"},
        {[] { UnicodeString(L"0x1").ToHexInt(); }, "UnicodeString::ToHexInt", "IsHexDigit(c)"},
        {[] { UnicodeString(L"3,5x").ToDouble(L','); }, "UnicodeString::ToDouble", "!*endptr"},
        {[] { UnicodeString(std::wstring(60, L'1').c_str()).ToDouble(L','); },
         "UnicodeString::ToDouble", "!*endptr"},
        {[] { UnicodeString::ToDigit(L'a'); }, "UnicodeString::ToDigit", "c>=L'0'&&c<=L'9'"},
        {[] { UnicodeString::ToHexDigit(L'g'); }, "UnicodeString::ToHexDigit", "IsHexDigit(c)"},
        {[] { UnicodeString(L"abc").Substring(2, 2); }, "UnicodeString::Substring",
         "start+count<=Length()"},
        {[] { UnicodeString(L"abc").Truncate(4); }, "UnicodeString::Truncate", "at<=count"},
        {[] { UnicodeString(L"abc").Replace(2, L"xy"); }, "UnicodeString::Replace",
         "at+strLen<=Length()"},
        {[] { UnicodeString(L"abc").Copy(nullptr); }, "UnicodeString::Copy", "str"},
        {[] {
             // Start 3 is one past the last index of "abc" and is refused even with a count of 0.
             wchar_t b[4];
             UnicodeString(L"abc").CopyAndFill(b, 4, L' ', 3, 0);
         },
         "UnicodeString::CopyAndFill", "start<Length()"},
        {[] { UnicodeString(L"abc").Insert(L'x', 3); },
         "Dynamic<Item,ChunkSize,StorageManager>::Insert", "before<count"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(FailsCheck(c.action, c.function, c.condition)) << c.condition;
}

TEST(UnicodeString, WideCharacterFunctions)
{
    EXPECT_TRUE(UnicodeString::IsAlpha(L'\x0416'));
    EXPECT_TRUE(UnicodeString::IsUpper(L'\x0416'));
    EXPECT_TRUE(UnicodeString::IsLower(L'\x0436'));
    EXPECT_TRUE(UnicodeString::IsAlNum(L'5'));
    EXPECT_FALSE(UnicodeString::IsDigit(L'\x0661')) << "'0' to '9' only";
    EXPECT_TRUE(UnicodeString::IsSpace(L'\t'));
    EXPECT_TRUE(UnicodeString::IsControl(L'\x01'));
    EXPECT_TRUE(UnicodeString::IsPunct(L','));
    EXPECT_TRUE(UnicodeString::IsPrint(L'\x01'));
    EXPECT_EQ(UnicodeString::ToLower(L'\x0416'), L'\x0436');
    // This pair lies 0x50 apart, while U+0416 and U+0436 differ by 0x20, so a fixed offset would
    // not convert both.
    EXPECT_EQ(UnicodeString::ToUpper(L'\x0451'), L'\x0401');
    EXPECT_EQ(UnicodeString::ToHexDigit(L'a'), 10);
}

TEST(UnicodeString, ClearIsTheVirtualMember)
{
    // Counts calls that reach the override, then clears through the base so the string still
    // behaves normally.
    struct Counting : UnicodeString {
        int clears = 0;
        void Clear() override
        {
            ++clears;
            UnicodeString::Clear();
        }
    };
    Counting c;
    // The derived class's implicit assignment operator hides those of UnicodeString, so the cast
    // is needed to reach the wide text overload.
    static_cast<UnicodeString&>(c) = L"text";
    EXPECT_EQ(c.clears, 1) << "assignment from a wide C text clears through the virtual Clear";
    UnicodeString line(L"ab");
    EXPECT_FALSE(line.BreakCRLF(c));
    EXPECT_EQ(c.clears, 2) << "BreakCRLF clears the rest through it";
}

} // namespace

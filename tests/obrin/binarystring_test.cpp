/*
 * Checks how BinaryString owns a BSTR: when it adopts a pointer, when it copies, and when it gives
 * the pointer up. Ownership is judged by comparing raw pointers, text by turning the string into a
 * std::wstring. A null BSTR counts as the empty string, and assigning a null or empty source leads
 * back to an empty string without raising.
 */
#include "exception_expect.h"

#include <Obrin/BinaryString.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <string>

using Obrin::BinaryString;

namespace {

std::wstring W(const BinaryString& b)
{
    // The stored length is passed along, so embedded zeros survive, and L"" stands in because a
    // null pointer must not reach the std::wstring constructor.
    return std::wstring(b.GetBSTR() ? b.GetBSTR() : L"", b.Length());
}

TEST(BinaryString, ConstructionFromAnsiText)
{
    const BinaryString none(static_cast<const char*>(nullptr), 0);
    EXPECT_EQ(none.GetBSTR(), nullptr);
    EXPECT_EQ(none.Length(), 0u);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(W(BinaryString("\xCF\xF0\xE8")), L"\x041F\x0440\x0438");
    EXPECT_EQ(W(BinaryString("abcdef", 3)), L"abc");
    EXPECT_EQ(W(BinaryString("ab\0cd", 5)), L"ab") << "conversion stops at a zero byte";
}

TEST(BinaryString, AttachDetachAndTake)
{
    BSTR raw = ::SysAllocString(L"owned");
    BinaryString held(raw, true);
    EXPECT_EQ(held.GetBSTR(), raw);
    EXPECT_EQ(held.Detach(), raw);
    EXPECT_TRUE(held.IsEmpty());
    held.Attach(raw);
    // Freeing the held string before taking the new one would leave raw dangling here, as both are
    // the same pointer.
    held.Attach(raw); // attaching the held string again keeps it
    EXPECT_EQ(W(held), L"owned");
    BinaryString taker(held, true);
    EXPECT_EQ(taker.GetBSTR(), raw);
    EXPECT_EQ(held.GetBSTR(), nullptr);
    BinaryString copy(taker, false);
    EXPECT_NE(copy.GetBSTR(), raw);
    EXPECT_EQ(W(copy), L"owned");
    wchar_t* out = copy.Copy();
    EXPECT_EQ(std::wstring(out), L"owned");
    BinaryString::Free(out);
    // With false the text is copied, so raw stays with taker and is not freed twice.
    BinaryString notAttached(raw, false);
    EXPECT_NE(notAttached.GetBSTR(), raw);
    EXPECT_EQ(W(notAttached), L"owned");
}

TEST(BinaryString, CopyKeepsEmbeddedZeros)
{
    // SysAllocStringLen takes the count of 3; SysAllocString would stop at the zero and store only
    // "a".
    BinaryString b(::SysAllocStringLen(L"a\0b", 3), true);
    const BinaryString copy(b);
    EXPECT_EQ(copy.Length(), 3u);
    EXPECT_EQ(copy[2], L'b');
    BinaryString assigned;
    assigned = b;
    EXPECT_EQ(assigned.Length(), 3u);
    assigned = assigned; // self-assignment keeps the text
    EXPECT_EQ(W(assigned), std::wstring(L"a\0b", 3));
}

TEST(BinaryString, AssignmentsAndEmptySources)
{
    BinaryString b;
    const BinaryString empty;
    b = L"x";
    b = empty;
    EXPECT_TRUE(b.IsEmpty()) << "copy-assigning an empty string raises nothing";
    b = "\xC0\xC1";
    EXPECT_EQ(W(b), L"\x0410\x0411");
    b = static_cast<const wchar_t*>(nullptr);
    EXPECT_EQ(b.GetBSTR(), nullptr);
    b = L"again";
    // The source is the buffer about to be replaced, so it must be copied before it is freed.
    b = b.GetBSTR(); // its own text
    EXPECT_EQ(W(b), L"again");
    b = static_cast<const char*>(nullptr);
    EXPECT_TRUE(b.IsEmpty());
}

TEST(BinaryString, IndexAndSetLength)
{
    BinaryString b;
    b = L"abc";
    EXPECT_EQ(b[0], L'a');
    b[0] = L'z';
    EXPECT_EQ(W(b), L"zbc");
    EXPECT_TRUE(FailsCheck([&] { (void)b[3]; }, "BinaryString::operator []", "index<Length()"));
    const BinaryString& cb = b;
    EXPECT_TRUE(FailsCheck([&] { (void)cb[3]; }, "BinaryString::operator []", "index<Length()"));
    b.SetLength(5);
    EXPECT_EQ(W(b), L"zbc") << "the length stays";
    b.SetLength(0);
    EXPECT_EQ(b.GetBSTR(), nullptr);
    b.SetLength(4);
    EXPECT_NE(b.GetBSTR(), nullptr) << "a null string becomes an empty BSTR";
    EXPECT_EQ(b.Length(), 0u);
    b.Clear();
    EXPECT_EQ(b.GetBSTR(), nullptr);
}

} // namespace

// UnicodeString extraction and editing.

#include "StringCore.h"

namespace Obrin {

namespace {
// The wide instance of the shared string algorithms. The methods below mostly deal with arguments
// that overlap this string, then hand the work to it.
typedef core::Core<core::WideTraits> Ops;
}

void UnicodeString::Substring(UnicodeString& out, unsigned long start, unsigned long count) const
{
    Ops::Substring(*this, out, start, count);
}
UnicodeString UnicodeString::Substring(unsigned long start, unsigned long count) const
{
    UnicodeString out;
    Ops::Substring(*this, out, start, count);
    return out;
}
void UnicodeString::Copy(wchar_t* buffer, unsigned long start, unsigned long count) const
{
    Ops::Copy(*this, buffer, start, count);
}
void UnicodeString::CopyAndFill(wchar_t* buffer, unsigned long length, wchar_t fill,
                                unsigned long start, unsigned long count) const
{
    Ops::CopyAndFill(*this, buffer, length, fill, start, count);
}

void UnicodeString::Insert(const wchar_t& c)
{
    DropText();
    items.Insert(c);
}
void UnicodeString::Insert(const wchar_t* str)
{
    // str may point into this string's own cached text, which an edit frees. The temporary holds
    // its own characters, so the overload for strings can go on without touching the old block.
    if (Ops::IntoText(*this, str)) {
        Insert(UnicodeString(str));
        return;
    }
    Ops::InsertFront(*this, str, core::TextLength(str));
}
void UnicodeString::Insert(const UnicodeString& str)
{
    const UnicodeString copy(str); // str may be this string
    Ops::InsertFront(*this, copy.CharPointer(), copy.Length());
}
void UnicodeString::Insert(const wchar_t& c, unsigned long before)
{
    // c may refer to a unit inside this string, which the insertion could move or overwrite; the
    // copy keeps its value.
    const wchar_t copy = c;
    items.Insert(copy, before); // checks before the cache goes
    DropText();
}
void UnicodeString::Insert(const wchar_t* str, unsigned long before)
{
    if (Ops::IntoText(*this, str)) {
        Insert(UnicodeString(str), before);
        return;
    }
    Ops::InsertAt(*this, str, core::TextLength(str), before);
}
void UnicodeString::Insert(const UnicodeString& str, unsigned long before)
{
    const UnicodeString copy(str);
    // The copy's text stays put while this string changes, even when a string is inserted into
    // itself.
    Ops::InsertAt(*this, copy.CharPointer(), copy.Length(), before);
}

void UnicodeString::Append(const wchar_t& c)
{
    const wchar_t copy = c;
    // Dropping the cache could free the unit that c refers to, so the copy has to come first.
    DropText();
    items.Append(copy);
}
void UnicodeString::Append(const wchar_t* str)
{
    if (Ops::IntoText(*this, str)) {
        Append(UnicodeString(str));
        return;
    }
    Ops::AppendEnd(*this, str, core::TextLength(str));
}
void UnicodeString::Append(const UnicodeString& str)
{
    Ops::AppendEnd(*this, str); // the Dynamic copes with appending itself
}
void UnicodeString::Append(const wchar_t& c, unsigned long after)
{
    const wchar_t copy = c;
    // The position is tested by this call, so the cache is dropped only after it has succeeded.
    items.Append(copy, after);
    DropText();
}
void UnicodeString::Append(const wchar_t* str, unsigned long after)
{
    if (Ops::IntoText(*this, str)) {
        Append(UnicodeString(str), after);
        return;
    }
    Ops::AppendAfter(*this, str, core::TextLength(str), after);
}
void UnicodeString::Append(const UnicodeString& str, unsigned long after)
{
    const UnicodeString copy(str);
    Ops::AppendAfter(*this, copy.CharPointer(), copy.Length(), after);
}

void UnicodeString::Replace(unsigned long at, const wchar_t& c)
{
    const wchar_t copy = c;
    // ItemAt drops the cached text, and c may be a unit of that text, as in Replace(0,
    // s.CharPointer()[3]); hence the copy above.
    ItemAt(at) = copy;
}
void UnicodeString::Replace(unsigned long at, const wchar_t* str)
{
    // A null str changes nothing, and at is not checked in that case.
    if (!str) return;
    if (Ops::IntoText(*this, str)) {
        Replace(at, UnicodeString(str));
        return;
    }
    const unsigned long strLen = core::TextLength(str);
    // Overwriting never lengthens the string, so the new text must fit behind at. With length 10
    // and at 8, two units pass and three raise. The subtraction cannot wrap, because at <=
    // Length() is tested first, whereas at + strLen could.
    OBRIN_CHECKC_TEXT("UnicodeString::Replace", at <= Length() && strLen <= Length() - at,
                      "at+strLen<=Length()");
    Ops::Overwrite(*this, at, core::View<wchar_t>(str, strLen));
}
void UnicodeString::Replace(unsigned long at, const UnicodeString& str)
{
    const unsigned long count = str.Length();
    OBRIN_CHECKC_TEXT("UnicodeString::Replace", at <= Length() && count <= Length() - at, "at+count<=Length()");
    // str may be this string, in which case the check above lets through just at = 0. The copy
    // keeps the source apart from the target.
    const UnicodeString copy(str);
    Ops::Overwrite(*this, at, Ops::Of(copy));
}

void UnicodeString::Remove(unsigned long at)
{
    Remove(at, 1);
}
void UnicodeString::Remove(unsigned long at, unsigned long count)
{
    // Removal comes before the cache is dropped, so a range that items refuses leaves both text
    // and cache as they were.
    items.Remove(at, count);
    DropText();
}
void UnicodeString::Truncate(unsigned long at)
{
    Ops::Truncate(*this, at);
}
bool UnicodeString::Shorten(unsigned long maxLength, const UnicodeString& tail)
{
    return Ops::Shorten(*this, maxLength, tail);
}
bool UnicodeString::Break(unsigned long at, UnicodeString& rest, const UnicodeString& delimiters,
                          bool dropDelimiter, bool fromEnd)
{
    if (&rest == this) return false; // would split the string into itself
    // delimiters may be this string or rest, and both can change during the split, so the set is
    // copied beforehand.
    const UnicodeString set(delimiters);
    return Ops::Break(*this, at, rest, set, dropDelimiter, fromEnd);
}
bool UnicodeString::BreakCRLF(UnicodeString& rest)
{
    // Built once, on the first call, and shared by all later ones.
    static const UnicodeString lineEnds(L"\r\n");
    if (&rest == this) return false;
    return Ops::BreakCRLF(*this, rest, lineEnds);
}
void UnicodeString::Merge(const UnicodeString& part, const UnicodeString& separator)
{
    Ops::Merge(*this, part, separator);
}
void UnicodeString::Align(unsigned long width, StringAlignment alignment, wchar_t fill)
{
    Ops::Align(*this, width, alignment, fill);
}
void UnicodeString::TrimLeft()
{
    Ops::TrimLeft(*this);
}
void UnicodeString::TrimRight()
{
    Ops::TrimRight(*this);
}
void UnicodeString::Trim()
{
    TrimLeft();
    TrimRight();
}
void UnicodeString::Reverse()
{
    Ops::Reverse(*this);
}
void UnicodeString::ToUpper()
{
    // The argument selects the static one-character ToUpper, not this method. Each unit maps to
    // exactly one unit, so the length stays the same.
    Ops::MapAll(*this, [](wchar_t c) { return ToUpper(c); });
}
void UnicodeString::ToLower()
{
    Ops::MapAll(*this, [](wchar_t c) { return ToLower(c); });
}

} // namespace Obrin

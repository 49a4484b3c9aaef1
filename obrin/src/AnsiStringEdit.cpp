// AnsiString extraction and editing.

#include "StringCore.h"

namespace Obrin {

namespace {
// Extracts and edits by passing the work to the shared Core algorithms or straight to `items`.
// What the members add is mainly protection against arguments that belong to the string being
// changed: a pointer into its cached text, a reference to one of its characters, or the string
// itself. Such arguments are copied before the change starts. Members that change `items` directly
// also drop the cached text, so that the next CharPointer call rebuilds it.
typedef core::Core<core::AnsiTraits> Ops;
}

void AnsiString::Substring(AnsiString& out, unsigned long start, unsigned long count) const
{
    Ops::Substring(*this, out, start, count);
}
AnsiString AnsiString::Substring(unsigned long start, unsigned long count) const
{
    AnsiString out;
    Ops::Substring(*this, out, start, count);
    return out;
}
void AnsiString::Copy(char* buffer, unsigned long start, unsigned long count) const
{
    Ops::Copy(*this, buffer, start, count);
}
void AnsiString::CopyAndFill(char* buffer, unsigned long length, char fill, unsigned long start,
                             unsigned long count) const
{
    Ops::CopyAndFill(*this, buffer, length, fill, start, count);
}

void AnsiString::Insert(const char& c)
{
    DropText();
    items.Insert(c);
}
void AnsiString::Insert(const char* str)
{
    // A pointer into this string's own cached text would dangle once that text is freed. The
    // temporary AnsiString owns its characters, and the call continues in the AnsiString overload.
    if (Ops::IntoText(*this, str)) {
        Insert(AnsiString(str));
        return;
    }
    Ops::InsertFront(*this, str, core::TextLength(str));
}
void AnsiString::Insert(const AnsiString& str)
{
    const AnsiString copy(str); // str may be this string
    // CharPointer gives the copy's characters in one contiguous block. Passing Length() as well
    // keeps characters behind an embedded NUL, which a length measured on the text would lose.
    Ops::InsertFront(*this, copy.CharPointer(), copy.Length());
}
void AnsiString::Insert(const char& c, unsigned long before)
{
    // `c` may refer to a character inside this string, which the insertion can move, so its value
    // is taken first.
    const char copy = c;
    items.Insert(copy, before); // checks before the cache goes
    DropText();
}
void AnsiString::Insert(const char* str, unsigned long before)
{
    if (Ops::IntoText(*this, str)) {
        Insert(AnsiString(str), before);
        return;
    }
    Ops::InsertAt(*this, str, core::TextLength(str), before);
}
void AnsiString::Insert(const AnsiString& str, unsigned long before)
{
    const AnsiString copy(str);
    Ops::InsertAt(*this, copy.CharPointer(), copy.Length(), before);
}

void AnsiString::Append(const char& c)
{
    // In s.Append(s.CharPointer()[0]) `c` lies in the cached text, and DropText frees that block
    // before the append reads the character.
    const char copy = c;
    DropText();
    items.Append(copy);
}
void AnsiString::Append(const char* str)
{
    if (Ops::IntoText(*this, str)) {
        Append(AnsiString(str));
        return;
    }
    Ops::AppendEnd(*this, str, core::TextLength(str));
}
void AnsiString::Append(const AnsiString& str)
{
    Ops::AppendEnd(*this, str); // the Dynamic copes with appending itself
}
void AnsiString::Append(const char& c, unsigned long after)
{
    const char copy = c;
    items.Append(copy, after);
    DropText();
}
void AnsiString::Append(const char* str, unsigned long after)
{
    if (Ops::IntoText(*this, str)) {
        Append(AnsiString(str), after);
        return;
    }
    Ops::AppendAfter(*this, str, core::TextLength(str), after);
}
void AnsiString::Append(const AnsiString& str, unsigned long after)
{
    const AnsiString copy(str);
    Ops::AppendAfter(*this, copy.CharPointer(), copy.Length(), after);
}

// ItemAt drops the cached text, where `c` may lie, so the value is saved before the call. An index
// that ItemAt refuses leaves the string as it was.
void AnsiString::Replace(unsigned long at, const char& c)
{
    const char copy = c;
    ItemAt(at) = copy;
}
void AnsiString::Replace(unsigned long at, const char* str)
{
    // A null `str` returns before the range check, so it is accepted with any `at`.
    if (!str) return;
    if (Ops::IntoText(*this, str)) {
        Replace(at, AnsiString(str));
        return;
    }
    const unsigned long strLen = core::TextLength(str);
    // The subtraction avoids a sum that could wrap around. With Length() 5 and `at` 3, two
    // characters fit (2 <= 2) and three are refused. An `at` of 0xFFFFFFFF already fails the first
    // test, although adding 2 to it would give 1. `at` equal to Length() passes for an empty `str`
    // only.
    OBRIN_CHECKC_TEXT("AnsiString::Replace", at <= Length() && strLen <= Length() - at,
                      "at+strLen<=Length()");
    Ops::Overwrite(*this, at, core::View<char>(str, strLen));
}
void AnsiString::Replace(unsigned long at, const AnsiString& str)
{
    const unsigned long count = str.Length();
    OBRIN_CHECKC_TEXT("AnsiString::Replace", at <= Length() && count <= Length() - at, "at+count<=Length()");
    // `str` may be this string, which is about to be overwritten. Copying after the check spares
    // the allocation when the range is refused.
    const AnsiString copy(str);
    Ops::Overwrite(*this, at, Ops::Of(copy));
}

void AnsiString::Remove(unsigned long at)
{
    Remove(at, 1);
}
void AnsiString::Remove(unsigned long at, unsigned long count)
{
    // If items.Remove throws, DropText is not reached and pointers from CharPointer stay valid.
    items.Remove(at, count);
    DropText();
}
void AnsiString::Truncate(unsigned long at)
{
    Ops::Truncate(*this, at);
}
bool AnsiString::Shorten(unsigned long maxLength, const AnsiString& tail)
{
    return Ops::Shorten(*this, maxLength, tail);
}
bool AnsiString::Break(unsigned long at, AnsiString& rest, const AnsiString& delimiters,
                       bool dropDelimiter, bool fromEnd)
{
    if (&rest == this) return false; // would split the string into itself
    // `delimiters` may be this string or `rest`, and both can change while the string is split, so
    // the search uses its own copy.
    const AnsiString set(delimiters);
    return Ops::Break(*this, at, rest, set, dropDelimiter, fromEnd);
}
bool AnsiString::BreakCRLF(AnsiString& rest)
{
    // Built on the first call and shared by later ones; Core must go on treating it as read-only.
    static const AnsiString lineEnds("\r\n");
    if (&rest == this) return false;
    return Ops::BreakCRLF(*this, rest, lineEnds);
}
void AnsiString::Merge(const AnsiString& part, const AnsiString& separator)
{
    Ops::Merge(*this, part, separator);
}
void AnsiString::Align(unsigned long width, StringAlignment alignment, char fill)
{
    Ops::Align(*this, width, alignment, fill);
}
void AnsiString::TrimLeft()
{
    Ops::TrimLeft(*this);
}
void AnsiString::TrimRight()
{
    Ops::TrimRight(*this);
}
void AnsiString::Trim()
{
    TrimLeft();
    TrimRight();
}
void AnsiString::Reverse()
{
    Ops::Reverse(*this);
}
void AnsiString::ToUpper()
{
    // The lambda selects the static ToUpper(char). The bare name would be ambiguous, because the
    // member without parameters is called ToUpper as well.
    Ops::MapAll(*this, [](char c) { return ToUpper(c); });
}
void AnsiString::ToLower()
{
    Ops::MapAll(*this, [](char c) { return ToLower(c); });
}

} // namespace Obrin

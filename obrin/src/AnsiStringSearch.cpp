// AnsiString comparison and search.

#include "StringCore.h"

namespace Obrin {

namespace {
// Compares and searches without changing the string, passing each request to the shared Core
// algorithms. Comparison works on views of the characters, so neither side is copied into a new
// string here. The searches pass `start` and `count` on unchanged, and the zero defaults get their
// meaning in Core.
typedef core::Core<core::AnsiTraits> Ops;
}

unsigned long AnsiString::Compare(const AnsiString& other, unsigned long flags) const
{
    return Ops::Compare(Ops::Of(*this), Ops::Of(other), flags);
}

// `other` ends at its first NUL, whereas this string is compared over its whole length. A string
// holding 'a', NUL, 'b' therefore differs from "a".
unsigned long AnsiString::Compare(const char* other, unsigned long flags) const
{
    return Ops::Compare(Ops::Of(*this), core::View<char>(other, core::TextLength(other)), flags);
}

unsigned long AnsiString::FindFirst(const AnsiString& what, unsigned long start,
                                    unsigned long count) const
{
    return Ops::FindFirst(*this, what, start, count);
}
unsigned long AnsiString::FindLast(const AnsiString& what, unsigned long start,
                                   unsigned long count) const
{
    return Ops::FindLast(*this, what, start, count);
}
unsigned long AnsiString::FindFirstOf(char c, unsigned long start, unsigned long count) const
{
    return Ops::FirstOf(*this, c, start, count);
}
unsigned long AnsiString::FindFirstOf(const AnsiString& set, unsigned long start,
                                      unsigned long count) const
{
    return Ops::FirstOf(*this, set, start, count);
}
unsigned long AnsiString::FindFirstNotOf(char c, unsigned long start, unsigned long count) const
{
    return Ops::FirstNotOf(*this, c, start, count);
}
unsigned long AnsiString::FindFirstNotOf(const AnsiString& set, unsigned long start,
                                         unsigned long count) const
{
    return Ops::FirstNotOf(*this, set, start, count);
}
// A `start` of 0 means the last character: for ',' in "a,b,c" the scan begins at index 4 and finds
// 3. A loop that goes on with found - 1 must stop once it has found index 1, because the next
// `start` would be 0 and begin at the end again.
unsigned long AnsiString::FindLastOf(char c, unsigned long start, unsigned long count) const
{
    return Ops::LastOf(*this, c, start, count);
}
unsigned long AnsiString::FindLastOf(const AnsiString& set, unsigned long start,
                                     unsigned long count) const
{
    return Ops::LastOf(*this, set, start, count);
}
unsigned long AnsiString::FindLastNotOf(char c, unsigned long start, unsigned long count) const
{
    return Ops::LastNotOf(*this, c, start, count);
}
unsigned long AnsiString::FindLastNotOf(const AnsiString& set, unsigned long start,
                                        unsigned long count) const
{
    return Ops::LastNotOf(*this, set, start, count);
}

} // namespace Obrin

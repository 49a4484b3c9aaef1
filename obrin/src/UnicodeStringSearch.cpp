// UnicodeString comparison and search.

#include "StringCore.h"

namespace Obrin {

namespace {
// Binds the shared string core to the wide-character traits. The methods below add no matching or
// range rules of their own, so a change to either belongs in core::Core, where it reaches whatever
// else uses that template.
typedef core::Core<core::WideTraits> Ops;
}

unsigned long UnicodeString::Compare(const UnicodeString& other, unsigned long flags) const
{
    return Ops::Compare(Ops::Of(*this), Ops::Of(other), flags);
}

unsigned long UnicodeString::Compare(const wchar_t* other, unsigned long flags) const
{
    // TextLength measures the text first, so this overload ends in the same Ops::Compare as the
    // one above and the flags mean the same in both.
    return Ops::Compare(Ops::Of(*this), core::View<wchar_t>(other, core::TextLength(other)), flags);
}

unsigned long UnicodeString::FindFirst(const UnicodeString& what, unsigned long start,
                                       unsigned long count) const
{
    // The searched string goes first, the wanted text second. Both are UnicodeString, and start
    // and count are both unsigned long, so swapping either pair would still compile.
    return Ops::FindFirst(*this, what, start, count);
}
unsigned long UnicodeString::FindLast(const UnicodeString& what, unsigned long start,
                                      unsigned long count) const
{
    return Ops::FindLast(*this, what, start, count);
}
unsigned long UnicodeString::FindFirstOf(wchar_t c, unsigned long start, unsigned long count) const
{
    // The type of the second argument picks the overload in Ops: one wchar_t here, a UnicodeString
    // in the method below.
    return Ops::FirstOf(*this, c, start, count);
}
unsigned long UnicodeString::FindFirstOf(const UnicodeString& set, unsigned long start,
                                         unsigned long count) const
{
    return Ops::FirstOf(*this, set, start, count);
}
unsigned long UnicodeString::FindFirstNotOf(wchar_t c, unsigned long start,
                                            unsigned long count) const
{
    return Ops::FirstNotOf(*this, c, start, count);
}
unsigned long UnicodeString::FindFirstNotOf(const UnicodeString& set, unsigned long start,
                                            unsigned long count) const
{
    return Ops::FirstNotOf(*this, set, start, count);
}
unsigned long UnicodeString::FindLastOf(wchar_t c, unsigned long start, unsigned long count) const
{
    // start and count are passed on as given, with no reversal for the search from the end.
    return Ops::LastOf(*this, c, start, count);
}
unsigned long UnicodeString::FindLastOf(const UnicodeString& set, unsigned long start,
                                        unsigned long count) const
{
    return Ops::LastOf(*this, set, start, count);
}
unsigned long UnicodeString::FindLastNotOf(wchar_t c, unsigned long start,
                                           unsigned long count) const
{
    return Ops::LastNotOf(*this, c, start, count);
}
unsigned long UnicodeString::FindLastNotOf(const UnicodeString& set, unsigned long start,
                                           unsigned long count) const
{
    return Ops::LastNotOf(*this, set, start, count);
}

} // namespace Obrin

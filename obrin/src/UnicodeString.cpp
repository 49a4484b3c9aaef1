// UnicodeString storage, construction, assignment and access.

#include "StringCore.h"

#include <Obrin/BinaryString.h>

#include <windows.h>

#include <vector>

namespace Obrin {

namespace {
typedef core::Core<core::WideTraits> Ops;

// `str` (NUL-terminated, ANSI code page) in UTF-16; false when the system
// cannot convert it.
bool ToWide(const char* str, std::vector<wchar_t>& out)
{
    // The length -1 includes the terminator in the count, so even an empty string needs 1 and a
    // result of 0 can only mean failure. The converted text is NUL-terminated for the same reason.
    const int need = ::MultiByteToWideChar(CP_ACP, 0, str, -1, nullptr, 0);
    if (need <= 0) return false;
    out.resize(static_cast<size_t>(need));
    return ::MultiByteToWideChar(CP_ACP, 0, str, -1, out.data(), need) > 0;
}
} // namespace

UnicodeString::UnicodeString() noexcept : text(nullptr) {}

// A len of 0 means "up to the terminator". Any other len is an upper limit, and an earlier NUL
// still ends the text: ("abcdef", 3) gives "abc" and ("ab", 5) gives "ab". A null str gives an
// empty string.
UnicodeString::UnicodeString(const wchar_t* str, unsigned long len) : text(nullptr)
{
    if (!str) return;
    unsigned long n = 0;
    if (len == 0)
        n = core::TextLength(str);
    else
        while (n < len && str[n]) ++n;
    items.AppendItems(str, n);
}

// The cached text is not shared with the copy, because each object deletes its own block; the copy
// builds one when CharPointer is first called.
UnicodeString::UnicodeString(const UnicodeString& other) : text(nullptr), items(other.items) {}

UnicodeString::~UnicodeString()
{
    delete[] text;
}

// Frees the flat copy made by CharPointer. Every change to items has to be paired with this call,
// or CharPointer would go on returning the old text. Pointers handed out earlier are dead
// afterwards.
void UnicodeString::DropText() const noexcept
{
    delete[] text;
    text = nullptr;
}

void UnicodeString::Clear()
{
    DropText();
    items.Clear();
}

UnicodeString& UnicodeString::operator=(const UnicodeString& other)
{
    if (this != &other) {
        DropText();
        items = other.items;
    }
    return *this;
}

UnicodeString& UnicodeString::operator=(const wchar_t* str)
{
    // For s = s.CharPointer() + 2, str points into the cached block that Clear frees, so the text
    // is copied to a separate string first.
    if (Ops::IntoText(*this, str)) {
        const UnicodeString copy(str);
        return *this = copy;
    }
    Clear();
    items.AppendItems(str, core::TextLength(str));
    return *this;
}

UnicodeString& UnicodeString::operator=(wchar_t c)
{
    Clear();
    items.Append(c);
    return *this;
}

UnicodeString& UnicodeString::operator=(const char* str)
{
    std::vector<wchar_t> wide;
    // A null or unconvertible str leaves the string empty instead of raising.
    const bool converted = str && ToWide(str, wide);
    Clear();
    if (converted) items.AppendItems(wide.data(), core::TextLength(wide.data()));
    return *this;
}

UnicodeString& UnicodeString::operator=(char c)
{
    wchar_t unit[4] = {};
    // If the conversion fails, a NUL unit is appended, so the string has length 1 in either case.
    if (::MultiByteToWideChar(CP_ACP, 0, &c, 1, unit, 4) <= 0) unit[0] = 0;
    Clear();
    items.Append(unit[0]);
    return *this;
}

UnicodeString& UnicodeString::operator=(const AnsiString& str)
{
    // Passes through a NUL-terminated pointer, so nothing behind an embedded NUL is taken over.
    return *this = str.CharPointer();
}

UnicodeString& UnicodeString::operator=(const BinaryString& str)
{
    return *this = str.GetBSTR();
}

UnicodeString& UnicodeString::operator=(int value)
{
    ToString(*this, value, 10, 0);
    return *this;
}
UnicodeString& UnicodeString::operator=(long value)
{
    ToString(*this, value, 10, 0);
    return *this;
}
UnicodeString& UnicodeString::operator=(unsigned int value)
{
    ToString(*this, value, 10, 0);
    return *this;
}
UnicodeString& UnicodeString::operator=(unsigned long value)
{
    ToString(*this, value, 10, 0);
    return *this;
}
UnicodeString& UnicodeString::operator=(float value)
{
    // The decimal delimiter comes from the user's locale, so 1.5 may be stored as "1,5". The
    // assignment raises if that locale query fails.
    ToString(*this, static_cast<double>(value), sfGeneral, 0, 0, DecimalDelimiter());
    return *this;
}
UnicodeString& UnicodeString::operator=(double value)
{
    ToString(*this, value, sfGeneral, 0, 0, DecimalDelimiter());
    return *this;
}
UnicodeString& UnicodeString::operator=(long double value)
{
    ToString(*this, value, sfGeneral, 0, 0, DecimalDelimiter());
    return *this;
}

UnicodeString UnicodeString::operator+(const UnicodeString& str) const
{
    UnicodeString result(*this);
    result.Append(str);
    return result;
}
UnicodeString UnicodeString::operator+(const wchar_t* str) const
{
    UnicodeString result(*this);
    result.Append(str);
    return result;
}
UnicodeString UnicodeString::operator+(wchar_t c) const
{
    UnicodeString result(*this);
    result.Append(c);
    return result;
}
UnicodeString operator+(const wchar_t* left, const UnicodeString& right)
{
    UnicodeString result(left);
    result.Append(right);
    return result;
}

UnicodeString& UnicodeString::operator+=(const UnicodeString& str)
{
    Append(str);
    return *this;
}
UnicodeString& UnicodeString::operator+=(const wchar_t* str)
{
    Append(str);
    return *this;
}
UnicodeString& UnicodeString::operator+=(wchar_t c)
{
    Append(c);
    return *this;
}

wchar_t UnicodeString::operator[](unsigned long index) const
{
    return items.ItemAt(index);
}

// Drops the cached text because the caller may write through the reference. Such a write must come
// before the next CharPointer call, since a later one would not reach the text cached by then. The
// item is looked up first, so an index refused there leaves the cache in place.
wchar_t& UnicodeString::ItemAt(unsigned long index)
{
    wchar_t& c = items.ItemAt(index);
    DropText();
    return c;
}

// Returns the text as one NUL-terminated block, built on first use and kept until the next change.
// The string owns the block, and callers must not delete it.
const wchar_t* UnicodeString::CharPointer() const
{
    if (text) return text;
    const unsigned long n = items.Length();
    // An empty string returns a literal and leaves text null, so there is no block to free.
    if (n == 0) return L"";
    wchar_t* block = new wchar_t[static_cast<size_t>(n) + 1];
    const wchar_t* first;
    const wchar_t* second;
    unsigned long firstCount, secondCount;
    // The items may lie in two separate runs, which are joined here: runs "He" and "llo" give n =
    // 5, a block of 6 units, and a second run that starts at index 2.
    items.Runs(first, firstCount, second, secondCount);
    for (unsigned long i = 0; i < firstCount; ++i) block[i] = first[i];
    for (unsigned long i = 0; i < secondCount; ++i) block[firstCount + i] = second[i];
    block[n] = 0;
    // Stored only once the block is complete, so an exception from the allocation leaves text
    // null.
    text = block;
    return text;
}

} // namespace Obrin

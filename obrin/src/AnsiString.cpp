// AnsiString storage, construction, assignment and access.

#include "StringCore.h"

#include <Obrin/BinaryString.h>

#include <windows.h>

#include <vector>

namespace Obrin {

namespace {
// Keeps the characters in the Dynamic `items` and builds a contiguous NUL-terminated copy in
// `text` when CharPointer asks for one. `text` is either null or a heap block owned by this one
// object, so copies start with a null `text` and build their own. A change to `items` must be
// paired with DropText, or CharPointer would go on returning the old characters. Wide text is
// converted to the ANSI code page first and then stored like 8-bit text, and numbers are assigned
// through ToString.
typedef core::Core<core::AnsiTraits> Ops;

// `str` (NUL-terminated) in the ANSI code page; false when the system
// cannot convert it.
bool ToAnsi(const wchar_t* str, std::vector<char>& out)
{
    // Length -1 makes the system count the terminator too, so "abc" needs 4 bytes in a single-byte
    // code page and `out` ends with a NUL.
    const int need = ::WideCharToMultiByte(CP_ACP, 0, str, -1, nullptr, 0, nullptr, nullptr);
    if (need <= 0) return false;
    out.resize(static_cast<size_t>(need));
    return ::WideCharToMultiByte(CP_ACP, 0, str, -1, out.data(), need, nullptr, nullptr) > 0;
}
} // namespace

AnsiString::AnsiString() noexcept : text(nullptr) {}

// With `len` given, the bound is tested before str[n] is read, so `str` needs no terminator within
// `len` characters. ("abcdef", 3) stores 3 characters, ("ab", 5) stores 2.
AnsiString::AnsiString(const char* str, unsigned long len) : text(nullptr)
{
    if (!str) return;
    unsigned long n = 0;
    if (len == 0)
        n = core::TextLength(str);
    else
        while (n < len && str[n]) ++n;
    items.AppendItems(str, n);
}

AnsiString::AnsiString(const AnsiString& other) : text(nullptr), items(other.items) {}

AnsiString::~AnsiString()
{
    delete[] text;
}

void AnsiString::DropText() const noexcept
{
    delete[] text;
    text = nullptr;
}

void AnsiString::Clear()
{
    DropText();
    items.Clear();
}

AnsiString& AnsiString::operator=(const AnsiString& other)
{
    if (this != &other) {
        DropText();
        items = other.items;
    }
    return *this;
}

AnsiString& AnsiString::operator=(const char* str)
{
    // Clear() frees the cached text. A `str` that points into it, such as s = s.CharPointer() + 1,
    // has to be copied before that happens.
    if (Ops::IntoText(*this, str)) {
        const AnsiString copy(str);
        return *this = copy;
    }
    Clear();
    items.AppendItems(str, core::TextLength(str));
    return *this;
}

AnsiString& AnsiString::operator=(char c)
{
    Clear();
    items.Append(c);
    return *this;
}

// The conversion is finished in a separate buffer before Clear() runs. A null `str` or a failed
// conversion leaves the string empty.
AnsiString& AnsiString::operator=(const wchar_t* str)
{
    std::vector<char> ansi;
    if (!str || !ToAnsi(str, ansi)) {
        Clear();
        return *this;
    }
    Clear();
    items.AppendItems(ansi.data(), core::TextLength(ansi.data()));
    return *this;
}

// Just the first byte of the conversion is kept. After a failure that byte is NUL, which is stored
// as one character, so the length is then 1 and not 0.
AnsiString& AnsiString::operator=(wchar_t c)
{
    char bytes[8] = {};
    if (::WideCharToMultiByte(CP_ACP, 0, &c, 1, bytes, sizeof(bytes), nullptr, nullptr) <= 0)
        bytes[0] = 0;
    return *this = bytes[0];
}

// The wide text is read up to its first NUL, so characters behind an embedded NUL are not taken
// over.
AnsiString& AnsiString::operator=(const UnicodeString& str)
{
    return *this = str.CharPointer();
}

AnsiString& AnsiString::operator=(const BinaryString& str)
{
    return *this = str.GetBSTR();
}

AnsiString& AnsiString::operator=(int value)
{
    ToString(*this, value, 10, 0);
    return *this;
}
AnsiString& AnsiString::operator=(long value)
{
    ToString(*this, value, 10, 0);
    return *this;
}
AnsiString& AnsiString::operator=(unsigned int value)
{
    ToString(*this, value, 10, 0);
    return *this;
}
AnsiString& AnsiString::operator=(unsigned long value)
{
    ToString(*this, value, 10, 0);
    return *this;
}
AnsiString& AnsiString::operator=(float value)
{
    ToString(*this, static_cast<double>(value), sfGeneral, 0, 0, DecimalDelimiter());
    return *this;
}
AnsiString& AnsiString::operator=(double value)
{
    ToString(*this, value, sfGeneral, 0, 0, DecimalDelimiter());
    return *this;
}
AnsiString& AnsiString::operator=(long double value)
{
    ToString(*this, value, sfGeneral, 0, 0, DecimalDelimiter());
    return *this;
}

AnsiString AnsiString::operator+(const AnsiString& str) const
{
    AnsiString result(*this);
    result.Append(str);
    return result;
}
AnsiString AnsiString::operator+(const char* str) const
{
    AnsiString result(*this);
    result.Append(str);
    return result;
}
AnsiString AnsiString::operator+(char c) const
{
    AnsiString result(*this);
    result.Append(c);
    return result;
}
AnsiString operator+(const char* left, const AnsiString& right)
{
    AnsiString result(left);
    result.Append(right);
    return result;
}

AnsiString& AnsiString::operator+=(const AnsiString& str)
{
    Append(str);
    return *this;
}
AnsiString& AnsiString::operator+=(const char* str)
{
    Append(str);
    return *this;
}
AnsiString& AnsiString::operator+=(char c)
{
    Append(c);
    return *this;
}

char AnsiString::operator[](unsigned long index) const
{
    return items.ItemAt(index);
}

// Write through the reference before the next CharPointer call: a later write would not reach the
// text cached by then.
char& AnsiString::ItemAt(unsigned long index)
{
    char& c = items.ItemAt(index); // check first: a failing check changes nothing
    DropText();
    return c;
}

const char* AnsiString::CharPointer() const
{
    if (text) return text;
    const unsigned long n = items.Length();
    // `text` stays null here, so DropText never gets to delete the literal.
    if (n == 0) return ""; // the empty string owns no storage
    char* block = new char[static_cast<size_t>(n) + 1];
    const char* first;
    const char* second;
    unsigned long firstCount, secondCount;
    // The Dynamic may hand out its items in two pieces. With runs of 2 and 3 items, the block has
    // 6 characters: indexes 0-1 from the first run, 2-4 from the second, and the NUL at 5.
    items.Runs(first, firstCount, second, secondCount);
    for (unsigned long i = 0; i < firstCount; ++i) block[i] = first[i];
    for (unsigned long i = 0; i < secondCount; ++i) block[firstCount + i] = second[i];
    block[n] = 0;
    text = block;
    return text;
}

} // namespace Obrin

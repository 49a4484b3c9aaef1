// BinaryString: one owned BSTR from the automation string allocator.

#include <Obrin/BinaryString.h>
#include <Obrin/Exception.h>
#include <Obrin/UnicodeString.h>

#include <windows.h>
#include <oleauto.h>

#include <new>
#include <vector>

namespace Obrin {

namespace {

// A copy of a BSTR with its length (embedded zeros kept); null for null
// and when the allocator fails.
BSTR Duplicate(const wchar_t* bstr)
{
    if (!bstr) return nullptr;
    return ::SysAllocStringLen(bstr, ::SysStringLen(const_cast<BSTR>(bstr)));
}

// For the constructors, which have no check of their own: a copy that
// cannot be made fails as memory exhaustion.
BSTR DuplicateOrThrow(const wchar_t* bstr)
{
    BSTR copy = Duplicate(bstr);
    if (bstr && !copy) throw std::bad_alloc();
    return copy;
}

} // namespace

BinaryString::BinaryString(const BinaryString& other) : repStr(DuplicateOrThrow(other.repStr)) {}

BinaryString::BinaryString(BinaryString& other, bool take) : repStr(nullptr)
{
    repStr = take ? other.Detach() : DuplicateOrThrow(other.repStr);
}

BinaryString::BinaryString(const char* str, unsigned long len) : repStr(nullptr)
{
    if (!str) return;
    if (len == 0) {
        *this = str;
        return;
    }
    unsigned long n = 0;
    while (n < len && str[n]) ++n;
    std::vector<char> terminated(str, str + n);
    terminated.push_back(0);
    *this = terminated.data();
}

BinaryString::BinaryString(wchar_t* str, bool attach) : repStr(nullptr)
{
    if (attach)
        repStr = str;
    else
        *this = static_cast<const wchar_t*>(str);
}

BinaryString::~BinaryString()
{
    ::SysFreeString(repStr);
}

// Both assignments make the new BSTR before letting the old one go, so a
// failed allocation leaves the string as it was (and `str` may be the held
// BSTR itself).
BinaryString& BinaryString::operator=(const BinaryString& other)
{
    const BinaryString& str = other;
    BSTR copy = other.Copy();
    OBRIN_CHECKC_TEXT("BinaryString::operator =", str.IsEmpty() || copy, "str.IsEmpty()||!IsEmpty()");
    Attach(copy);
    return *this;
}

BinaryString& BinaryString::operator=(const wchar_t* str)
{
    BSTR fresh = str ? ::SysAllocString(str) : nullptr;
    OBRIN_CHECKC_TEXT("BinaryString::operator =", !str || fresh, "!str||repStr");
    Clear();
    repStr = fresh;
    return *this;
}

BinaryString& BinaryString::operator=(const char* str)
{
    if (!str) {
        Clear();
        return *this;
    }
    UnicodeString wide;
    wide = str;
    return *this = wide.CharPointer();
}

wchar_t BinaryString::operator[](unsigned long index) const
{
    OBRIN_CHECKC("BinaryString::operator []", index<Length());
    return repStr[index];
}

wchar_t& BinaryString::operator[](unsigned long index)
{
    OBRIN_CHECKC("BinaryString::operator []", index<Length());
    return repStr[index];
}

void BinaryString::Attach(wchar_t* bstr)
{
    if (bstr == repStr) return; // already held: freeing it first would leave it dangling
    Clear();
    repStr = bstr;
}

wchar_t* BinaryString::Detach() noexcept
{
    wchar_t* bstr = repStr;
    repStr = nullptr;
    return bstr;
}

void BinaryString::Clear()
{
    ::SysFreeString(repStr);
    repStr = nullptr;
}

void BinaryString::SetLength(unsigned long len)
{
    if (len == 0) {
        Clear();
        return;
    }
    OBRIN_CHECKC("BinaryString::SetLength", ::SysReAllocStringLen(&repStr, repStr, Length()));
}

unsigned long BinaryString::Length() const noexcept
{
    return repStr ? ::SysStringLen(repStr) : 0;
}

wchar_t* BinaryString::Copy() const
{
    return Duplicate(repStr);
}

void BinaryString::Free(wchar_t* bstr)
{
    ::SysFreeString(bstr);
}

} // namespace Obrin

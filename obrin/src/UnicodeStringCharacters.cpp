// UnicodeString character functions: the system's wide tests and mappings,
// the C library's wide classification.

#include <Obrin/UnicodeString.h>

#include <windows.h>

#include <cwctype>

namespace Obrin {

bool UnicodeString::IsAlpha(wchar_t c)
{
    return ::IsCharAlphaW(c) != FALSE;
}
bool UnicodeString::IsAlNum(wchar_t c)
{
    return ::IsCharAlphaNumericW(c) != FALSE;
}
bool UnicodeString::IsLower(wchar_t c)
{
    return ::IsCharLowerW(c) != FALSE;
}
bool UnicodeString::IsUpper(wchar_t c)
{
    return ::IsCharUpperW(c) != FALSE;
}
bool UnicodeString::IsDigit(wchar_t c)
{
    // Limited to the ASCII digits, because ToDigit relies on c - L'0' lying between 0 and 9.
    // Full-width digits are therefore not digits here.
    return c >= L'0' && c <= L'9';
}
bool UnicodeString::IsPrint(wchar_t)
{
    return true;
}
bool UnicodeString::IsControl(wchar_t c)
{
    return std::iswcntrl(static_cast<std::wint_t>(c)) != 0;
}
bool UnicodeString::IsPunct(wchar_t c)
{
    return std::iswpunct(static_cast<std::wint_t>(c)) != 0;
}
bool UnicodeString::IsSpace(wchar_t c)
{
    return std::iswspace(static_cast<std::wint_t>(c)) != 0;
}
bool UnicodeString::IsHexDigit(wchar_t c)
{
    return std::iswxdigit(static_cast<std::wint_t>(c)) != 0;
}
wchar_t UnicodeString::ToUpper(wchar_t c)
{
    ::CharUpperBuffW(&c, 1);
    return c;
}
wchar_t UnicodeString::ToLower(wchar_t c)
{
    ::CharLowerBuffW(&c, 1);
    return c;
}
int UnicodeString::ToDigit(wchar_t c)
{
    // Any other character raises; there is no default result.
    OBRIN_CHECKC("UnicodeString::ToDigit", c>=L'0'&&c<=L'9');
    return c - L'0';
}
int UnicodeString::ToHexDigit(wchar_t c)
{
    OBRIN_CHECKC("UnicodeString::ToHexDigit", IsHexDigit(c));
    if (IsDigit(c)) return ToDigit(c);
    // The wide classification also admits the full-width forms.
    if (c >= 0xFF10 && c <= 0xFF19) return c - 0xFF10;
    if (c >= 0xFF21 && c <= 0xFF26) return c - 0xFF21 + 10;
    if (c >= 0xFF41 && c <= 0xFF46) return c - 0xFF41 + 10;
    // Only ASCII letters should be left here, and upper-casing makes one formula serve both cases:
    // 'f' becomes 'F', 70 - 55 = 15, and 'A' gives 65 - 55 = 10.
    return ToUpper(c) - 55;
}

#define SIZEOFARRAY(a) (sizeof(a) / sizeof((a)[0]))

wchar_t UnicodeString::DecimalDelimiter()
{
    // Room for one unit and the terminator. A longer decimal separator does not fit, so the call
    // returns 0 and the check raises.
    wchar_t delim[2];
    OBRIN_CHECKC("UnicodeString::DecimalDelimiter",
                 ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, delim, SIZEOFARRAY(delim)));
    return delim[0];
}

// The digit-group separator, as AnsiString::GroupDelimiter.
wchar_t UnicodeString::GroupDelimiter()
{
    // Up to three units and the terminator fit, but just the first unit is returned. Where the
    // locale has an empty separator, that unit is the NUL.
    wchar_t delim[4];
    OBRIN_CHECKC("UnicodeString::GroupDelimiter",
                 ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, delim, SIZEOFARRAY(delim)));
    return delim[0];
}

} // namespace Obrin

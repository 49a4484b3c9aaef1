// AnsiString character functions on the system ANSI code page.

#include <Obrin/AnsiString.h>

#include <windows.h>

namespace Obrin {

namespace {

// The code page of a process does not change, so the one-character case
// mappings are asked of the system once per byte and kept.
struct CaseTables {
    char upper[256];
    char lower[256];
    CaseTables()
    {
        for (int i = 0; i < 256; ++i) {
            upper[i] = lower[i] = static_cast<char>(i);
            ::CharUpperBuffA(&upper[i], 1);
            ::CharLowerBuffA(&lower[i], 1);
        }
    }
};

const CaseTables& Tables()
{
    static const CaseTables tables;
    return tables;
}

unsigned char Byte(char c)
{
    return static_cast<unsigned char>(c);
}

} // namespace

bool AnsiString::IsAlpha(char c)
{
    return ::IsCharAlphaA(c) != FALSE;
}
bool AnsiString::IsAlNum(char c)
{
    return ::IsCharAlphaNumericA(c) != FALSE;
}
bool AnsiString::IsLower(char c)
{
    return ::IsCharLowerA(c) != FALSE;
}
bool AnsiString::IsUpper(char c)
{
    return ::IsCharUpperA(c) != FALSE;
}
bool AnsiString::IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool AnsiString::IsPrint(char)
{
    return true;
}
// The four classes below are those of the "C" locale; bytes above 0x7F
// belong to none of them.
bool AnsiString::IsControl(char c)
{
    return Byte(c) < 0x20 || Byte(c) == 0x7F;
}
bool AnsiString::IsPunct(char c)
{
    const unsigned char b = Byte(c);
    return (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
           (b >= 0x7B && b <= 0x7E);
}
bool AnsiString::IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool AnsiString::IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char AnsiString::ToUpper(char c)
{
    return Tables().upper[Byte(c)];
}
char AnsiString::ToLower(char c)
{
    return Tables().lower[Byte(c)];
}
int AnsiString::ToDigit(char c)
{
    OBRIN_CHECKC("AnsiString::ToDigit", IsDigit(c));
    return c - '0';
}
int AnsiString::ToHexDigit(char c)
{
    OBRIN_CHECKC("AnsiString::ToHexDigit", IsHexDigit(c));
    if (IsDigit(c)) return ToDigit(c);
    return ToUpper(c) - 55;
}

char AnsiString::DecimalDelimiter()
{
    char delim[2];
    OBRIN_CHECKC("AnsiString::DecimalDelimiter",
                 ::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, delim, sizeof(delim)));
    return delim[0];
}

// The digit-group separator (LOCALE_STHOUSAND, up to three characters and
// the terminator), not the group sizes: "3;0" would never fit a delimiter.
char AnsiString::GroupDelimiter()
{
    char delim[4];
    OBRIN_CHECKC("AnsiString::GroupDelimiter",
                 ::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, delim, sizeof(delim)));
    return delim[0];
}

} // namespace Obrin

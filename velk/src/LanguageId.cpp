/*
 * Packs a primary language and a sublanguage into one Windows language identifier and looks up its
 * names. VerLanguageNameA supplies the general name; the English, abbreviated and native names go
 * through a LocaleId with default sorting, because GetLocaleInfoA wants a locale. A failed lookup
 * throws through VELK_CHECK. The stream operators carry the number, not a name.
 */
#include <windows.h>
#include <vector>
#include <Velk/LanguageId.h>
#include <Velk/LocaleId.h>
#include "OsCheck.h"

namespace Velk {

// With the sublanguage ten bits up, these four constants come to 0, 0x0400, 0x0800 and 0x007F.
const LanguageId NeutralLanguage(static_cast<PrimaryLanguage>(0), static_cast<SubLanguage>(0));
const LanguageId UserDefaultLanguage(static_cast<PrimaryLanguage>(0), static_cast<SubLanguage>(1));
const LanguageId SystemDefaultLanguage(static_cast<PrimaryLanguage>(0),
                                       static_cast<SubLanguage>(2));
const LanguageId InvariantLanguage(static_cast<PrimaryLanguage>(127), static_cast<SubLanguage>(0));

namespace {

// Two calls: the length first, then the text into a buffer of that length.
Obrin::AnsiString LocaleText(LCID locale, LCTYPE type)
{
    // The count includes the terminating null, so the buffer needs no extra byte. A result of 0
    // means failure and throws before the buffer is made.
    int count = ::GetLocaleInfoA(locale, type, nullptr, 0);
    VELK_CHECK("GetLocaleInfoA", "count", count);
    std::vector<char> buf(count);
    VELK_CHECK("GetLocaleInfoA", "::GetLocaleInfo(locale, type, buf, count)",
               ::GetLocaleInfoA(locale, type, buf.data(), count));
    return Obrin::AnsiString(buf.data(), 0);
}

} // namespace

LanguageId::LanguageId(PrimaryLanguage primary, SubLanguage sub)
{
    SetLanguage(primary, sub);
}

LanguageId& LanguageId::operator=(const LanguageId& other)
{
    id = other.id;
    return *this;
}

void LanguageId::SetLanguage(PrimaryLanguage primary, SubLanguage sub)
{
    // Primary 9 with sublanguage 1 gives 0x0400 | 0x0009 = 0x0409, which is US English.
    id = (static_cast<unsigned long>(sub) << 10) | static_cast<unsigned long>(primary);
}

PrimaryLanguage LanguageId::GetPrimaryLanguage() const
{
    return static_cast<PrimaryLanguage>(id & 0xFF);
}

SubLanguage LanguageId::GetSubLanguage() const
{
    // Undoes the shift in SetLanguage and keeps the six bits that complete a 16-bit identifier:
    // 0x0409 gives 1.
    return static_cast<SubLanguage>((id >> 10) & 0x3F);
}

Obrin::AnsiString LanguageId::GetLanguageName() const
{
    char buf[256];
    VELK_CHECK("LanguageId::GetLanguageName", "::VerLanguageName(*this, buf, sizeof(buf))",
               ::VerLanguageNameA(static_cast<DWORD>(id), buf, sizeof(buf)));
    return Obrin::AnsiString(buf, 0);
}

Obrin::AnsiString LanguageId::GetEngLanguageName() const
{
    return LocaleText(LocaleId(*this, siDefault).GetValue(), LOCALE_SENGLANGUAGE);
}

Obrin::AnsiString LanguageId::GetAbbrevLanguageName() const
{
    return LocaleText(LocaleId(*this, siDefault).GetValue(), LOCALE_SABBREVLANGNAME);
}

Obrin::AnsiString LanguageId::GetNativeLanguageName() const
{
    return LocaleText(LocaleId(*this, siDefault).GetValue(), LOCALE_SNATIVELANGNAME);
}

Obrin::OutputStream& operator<<(Obrin::OutputStream& os, const LanguageId& language)
{
    return os << static_cast<unsigned long>(language.GetId());
}

Obrin::InputStream& operator>>(Obrin::InputStream& is, LanguageId& language)
{
    // Starts from the present id, so an extraction that stores nothing leaves the language
    // unchanged.
    unsigned long v = language.id;
    is >> v;
    language.id = v;
    return is;
}

} // namespace Velk

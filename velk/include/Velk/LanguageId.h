#pragma once
// The system's language identifier: primary language in bits 0 to 9,
// sublanguage in bits 10 to 15.
#include <Velk/Export.h>
#include <Obrin/AnsiString.h>
#include <Obrin/Stream.h>

namespace Velk {

// The system's primary-language numbers (0 to 127) and sublanguage numbers.
enum PrimaryLanguage : unsigned char {
    plNeutral = 0x00,
    plEnglish = 0x09,
    plGerman = 0x07,
    plRussian = 0x19,
    plUkrainian = 0x22,
    plInvariant = 0x7F
};

enum SubLanguage : unsigned char { slNeutral = 0x00, slDefault = 0x01, slSysDefault = 0x02 };

class VELK_API LanguageId {
public:
    LanguageId(PrimaryLanguage primary, SubLanguage sub);
    // The whole identifier as the system gives it; bits above 15 are dropped.
    explicit LanguageId(unsigned long identifier) : id(identifier & 0xFFFF) {}
    LanguageId(const LanguageId& other) = default;
    LanguageId& operator=(const LanguageId& other);

    void SetLanguage(PrimaryLanguage primary, SubLanguage sub);
    PrimaryLanguage GetPrimaryLanguage() const;
    SubLanguage GetSubLanguage() const;
    Obrin::AnsiString GetLanguageName() const;
    Obrin::AnsiString GetEngLanguageName() const;
    Obrin::AnsiString GetAbbrevLanguageName() const;
    Obrin::AnsiString GetNativeLanguageName() const;

    unsigned long GetId() const { return id; }
    operator unsigned long() const { return id; }

private:
    friend VELK_API Obrin::InputStream& operator>>(Obrin::InputStream& is, LanguageId& language);
    unsigned long id;
};

VELK_API Obrin::OutputStream& operator<<(Obrin::OutputStream& os, const LanguageId& language);
VELK_API Obrin::InputStream& operator>>(Obrin::InputStream& is, LanguageId& language);

VELK_API extern const LanguageId NeutralLanguage;
VELK_API extern const LanguageId UserDefaultLanguage;
VELK_API extern const LanguageId SystemDefaultLanguage;
VELK_API extern const LanguageId InvariantLanguage;

} // namespace Velk

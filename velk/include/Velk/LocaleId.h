/*
 * Keeps a language and a sort order packed in one number, built from both parts or from the raw
 * value, and gives each part back by conversion.
 */
#pragma once
// The system's locale identifier: language identifier in bits 0 to 15, sort
// identifier in bits 16 to 19.
#include <Velk/Export.h>
#include <Velk/LanguageId.h>
#include <Obrin/Stream.h>

namespace Velk {

enum SortId : unsigned char { siDefault = 0 };

class VELK_API LocaleId {
public:
    LocaleId(const LanguageId& language, SortId sort);
    LocaleId(unsigned long value);
    LocaleId(const LocaleId& other) = default;
    LocaleId& operator=(const LocaleId& other);
    LocaleId& operator=(unsigned long value);

    operator LanguageId() const;
    // SortId is an unscoped enum, so a LocaleId assigned to an integer converts through here and
    // yields the sort part; GetValue gives the whole number.
    operator SortId() const;
    unsigned long GetValue() const { return value; }

private:
    friend VELK_API Obrin::InputStream& operator>>(Obrin::InputStream& is, LocaleId& locale);
    unsigned long value;
};

VELK_API Obrin::OutputStream& operator<<(Obrin::OutputStream& os, const LocaleId& locale);
VELK_API Obrin::InputStream& operator>>(Obrin::InputStream& is, LocaleId& locale);

} // namespace Velk

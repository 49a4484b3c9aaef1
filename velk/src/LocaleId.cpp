/*
 * Combines a language identifier in the low 16 bits with a sort identifier above it, and converts
 * back to either part.
 */
#include <Velk/LocaleId.h>

namespace Velk {

LocaleId::LocaleId(const LanguageId& language, SortId sort)
    : value((language.GetId() & 0xFFFF) | (static_cast<unsigned long>(sort) << 16))
{}

LocaleId::LocaleId(unsigned long value) : value(value) {}

LocaleId& LocaleId::operator=(const LocaleId& other)
{
    value = other.value;
    return *this;
}

LocaleId& LocaleId::operator=(unsigned long v)
{
    value = v;
    return *this;
}

LocaleId::operator LanguageId() const
{
    return LanguageId(value & 0xFFFF);
}

LocaleId::operator SortId() const
{
    // The sort field is four bits wide; 0x10409 gives 1.
    return static_cast<SortId>((value >> 16) & 0xF);
}

Obrin::OutputStream& operator<<(Obrin::OutputStream& os, const LocaleId& locale)
{
    return os << static_cast<unsigned long>(locale.GetValue());
}

Obrin::InputStream& operator>>(Obrin::InputStream& is, LocaleId& locale)
{
    unsigned long v = locale.value;
    is >> v;
    locale.value = v;
    return is;
}

} // namespace Velk

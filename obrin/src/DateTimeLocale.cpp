// The user locale's default date and time formats and delimiters.

#include <Obrin/AnsiString.h>
#include <Obrin/Date.h>
#include <Obrin/DateTime.h>
#include <Obrin/Exception.h>
#include <Obrin/Time.h>

#include <vector>

#include <windows.h>

namespace Obrin {

namespace {

// Asks for the pattern's length first, then reads it into a buffer of
// exactly that length; lower-cased, so that "dd.MM.yyyy" reads as the
// token format "dd.mm.yyyy".
AnsiString LocalePattern(LCTYPE type, const char* function, const char* readCondition)
{
    const int size = ::GetLocaleInfoA(LOCALE_USER_DEFAULT, type, nullptr, 0);
    OBRIN_CHECKC(function, size);
    std::vector<char> buf(static_cast<size_t>(size));
    OBRIN_CHECKC_TEXT(function, ::GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf.data(), size) == size,
                      readCondition);
    AnsiString pattern(buf.data());
    pattern.ToLower();
    return pattern;
}

// A separator of more than one character does not fit and fails the check.
char LocaleSeparator(LCTYPE type, const char* function, const char* condition)
{
    char delim[2] = {};
    OBRIN_CHECKC_TEXT(function, ::GetLocaleInfoA(LOCALE_USER_DEFAULT, type, delim, sizeof(delim)) != 0, condition);
    return delim[0];
}

} // namespace

AnsiString Date::DefaultFormat()
{
    return LocalePattern(
        LOCALE_SSHORTDATE, "Date::DefaultFormat",
        "::GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, buf, size)==size");
}

char Date::DateDelimiter()
{
    return LocaleSeparator(
        LOCALE_SDATE, "Date::DateDelimiter",
        "::GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDATE, delim, SIZEOFARRAY(delim))");
}

AnsiString Time::DefaultFormat()
{
    return LocalePattern(
        LOCALE_STIMEFORMAT, "Time::DefaultFormat",
        "::GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, buf, size)==size");
}

char Time::TimeDelimiter()
{
    return LocaleSeparator(
        LOCALE_STIME, "Time::TimeDelimiter",
        "::GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_STIME, delim, SIZEOFARRAY(delim))");
}

AnsiString DateTime::DefaultDateFormat()
{
    return Date::DefaultFormat();
}

AnsiString DateTime::DefaultTimeFormat()
{
    return Time::DefaultFormat();
}

AnsiString DateTime::DefaultDateTimeFormat()
{
    return Date::DefaultFormat() + DateTimeFormatDelimiter() + Time::DefaultFormat();
}

char DateTime::DateDelimiter()
{
    return Date::DateDelimiter();
}

char DateTime::TimeDelimiter()
{
    return Time::TimeDelimiter();
}

} // namespace Obrin

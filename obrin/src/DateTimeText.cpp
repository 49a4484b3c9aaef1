// Text forms of Date, Time and DateTime: a format of one-letter runs
// (tokens) separated by a delimiter character.
//
// Writing counts a token's run ignoring case; reading counts it exactly.
// A value with more digits than its run is written in full, except the
// year, of which only the last run-length digits are kept.

#include <Obrin/AnsiString.h>
#include <Obrin/Date.h>
#include <Obrin/DateTime.h>
#include <Obrin/Exception.h>
#include <Obrin/Time.h>

#include <cstdio>
#include <cstdlib>

namespace Obrin {

namespace {

// Folds only A to Z and leaves other characters alone, so the result does not depend on the C
// locale.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Appends the token whose run starts at `pos` and moves `pos` past the run.
void TokenToString(const AnsiString& format, unsigned long& pos, AnsiString& out, unsigned long n1,
                   unsigned long n2, unsigned long value, bool keepLast)
{
    // Callers accept only a lower-case first letter, so folding matters for the letters after it:
    // "dD" is one run of two.
    const char letter = AsciiLower(format[pos]);
    unsigned long n = 0;
    while (pos < format.Length() && AsciiLower(format[pos]) == letter) {
        ++pos;
        ++n;
    }
    // The whole run is counted before this check, so "ddd" fails instead of being taken as "dd"
    // followed by "d".
    OBRIN_CHECKC("TokenToString", n==n1||n==n2);
    char digits[16];
    const unsigned long length =
        static_cast<unsigned long>(std::snprintf(digits, sizeof(digits), "%lu", value));
    // With a run of 2, year 2024 keeps its last digits and gives "24". With a run of 1, day 12
    // stays "12". A value shorter than its run goes to the other branch and gets leading zeros, so
    // 5 with a run of 2 gives "05".
    if (n < length) {
        out += keepLast ? digits + (length - n) : digits;
    } else {
        for (unsigned long i = length; i < n; ++i) out += '0';
        out += digits;
    }
}

// Reads the token whose run starts at `fpos` from the text at `spos`; both
// positions move past what was read.
long StringToToken(const AnsiString& format, unsigned long& fpos, const AnsiString& text,
                   unsigned long& spos, unsigned long n1, unsigned long n2, char delim)
{
    // No case folding here: "dD" is a run of one, and the "D" left over then fails in the caller.
    const char letter = format[fpos];
    unsigned long n = 0;
    while (fpos < format.Length() && format[fpos] == letter) {
        ++fpos;
        ++n;
    }
    OBRIN_CHECKC("StringToToken", n==n1||n==n2);
    const unsigned long start = spos;
    // With a delimiter the piece ends at the next one or at the end of the text, so its length may
    // differ from the run: "dd" also reads "5". Without one, the run length alone decides where
    // the piece ends, so "ddmmyyyy" cuts "05032024" into "05", "03" and "2024".
    if (delim) {
        while (spos < text.Length() && text[spos] != delim) ++spos;
    } else {
        while (spos < text.Length() && spos - start < n) ++spos;
    }
    const unsigned long m = spos - start;
    // Must come before the copy below, as it is what bounds m to the size of the buffer. No caller
    // allows a length of 0, so an empty piece, as between two adjacent delimiters, fails here too.
    OBRIN_CHECKC("StringToToken", m==n1||m==n2);
    // The zero fill also supplies the terminator that atol needs.
    char digits[8] = {}; // m is at most 4
    for (unsigned long i = 0; i < m; ++i) digits[i] = text[start + i];
    return std::atol(digits);
}

// Splits a date-time format at its first ':'. Without one there is no date
// format and the whole format is the time format.
void SplitFormat(const AnsiString& format, AnsiString& dateFormat, AnsiString& timeFormat)
{
    // Both results are built by appending, so earlier content has to go first.
    dateFormat.Clear();
    timeFormat.Clear();
    const char separator = DateTime::DateTimeFormatDelimiter();
    unsigned long i = 0;
    while (i < format.Length() && format[i] != separator) ++i;
    // The separator itself lands in neither part and later ones stay in the time format:
    // "dd.mm.yyyy:hh:mm" gives "dd.mm.yyyy" and "hh:mm". A time format that contains ':' needs a
    // leading one, since ":hh:mm" gives an empty date format while "hh:mm" would be split at its
    // own ':'.
    const bool split = i < format.Length();
    for (unsigned long k = 0; k < format.Length(); ++k) {
        if (!split || k > i)
            timeFormat += format[k];
        else if (k < i)
            dateFormat += format[k];
    }
}

} // namespace

void Date::ToString(AnsiString& out, const AnsiString& format, char delim) const
{
    out.Clear();
    // 1 January 1970 is stored with day 0 but reads as the 1st.
    const unsigned char shownDay = (day == 0 && month == mJanuary && year == 1970) ? 1 : day;
    // These flags let each token appear once at most; the order of the tokens is free.
    bool hasDay = false;
    bool hasMonth = false;
    bool hasYear = false;
    unsigned long pos = 0;
    while (pos < format.Length()) {
        // Every token writes at least one character, so `out` is empty only before the first one
        // and no delimiter leads the text.
        if (!out.IsEmpty() && delim) out += delim;
        switch (format[pos]) {
            case 'd':
                OBRIN_CHECKC("Date::ToString", !hasDay);
                TokenToString(format, pos, out, 1, 2, shownDay, false);
                hasDay = true;
                break;
            case 'm':
                OBRIN_CHECKC("Date::ToString", !hasMonth);
                TokenToString(format, pos, out, 1, 2, month, false);
                hasMonth = true;
                break;
            case 'y':
                OBRIN_CHECKC("Date::ToString", !hasYear);
                TokenToString(format, pos, out, 2, 4, year, true);
                hasYear = true;
                break;
            default: OBRIN_THROW("Date::ToString", "format[pos]");
        }
        // A delimiter at the end of the format is accepted but not written, because the one above
        // is added only when another token follows: "d.m." gives "5.3". With a zero delimiter, the
        // tokens must touch, as in "ddmmyyyy".
        if (pos < format.Length() && delim) {
            OBRIN_CHECKC("Date::ToString", format[pos]==delim);
            ++pos;
        }
    }
}

AnsiString Date::ToString(const AnsiString& format, char delim) const
{
    AnsiString out;
    ToString(out, format, delim);
    return out;
}

Date::Date(const AnsiString& date, const AnsiString& format, char delim) : Date()
{
    bool hasDay = false;
    bool hasMonth = false;
    bool hasYear = false;
    long d = 0;
    long m = 1;
    long y = 0;
    unsigned long fpos = 0;
    unsigned long spos = 0;
    while (fpos < format.Length()) {
        switch (format[fpos]) {
            case 'd':
                OBRIN_CHECKC("Date::Date", !hasDay);
                d = StringToToken(format, fpos, date, spos, 1, 2, delim);
                hasDay = true;
                break;
            case 'm':
                OBRIN_CHECKC("Date::Date", !hasMonth);
                m = StringToToken(format, fpos, date, spos, 1, 2, delim);
                hasMonth = true;
                break;
            case 'y':
                OBRIN_CHECKC("Date::Date", !hasYear);
                y = StringToToken(format, fpos, date, spos, 2, 4, delim);
                hasYear = true;
                break;
            default: OBRIN_THROW("Date::Date", "format[fpos]");
        }
        // Format and text step over the delimiter together, so that both positions stand at the
        // start of a token when the loop goes round.
        if (fpos < format.Length() && delim) {
            OBRIN_CHECKC("Date::Date", format[fpos]==delim);
            ++fpos;
            OBRIN_CHECKC("Date::Date", spos<date.Length()&&date[spos]==delim);
            ++spos;
        }
    }
    // Normalised without the year check of SetDate: a two-digit year counts
    // as one before 1970, a text without a year gives the null year.
    day = static_cast<unsigned char>(d);
    month = static_cast<Month>(static_cast<unsigned char>(m));
    year = static_cast<unsigned short>(y);
    // Values past the end of a month or year are carried, not rejected: "31.2.2024" becomes 2
    // March 2024 and "5.13.2024" becomes 5 January 2025. With a two-digit year, "5.3.24" becomes 5
    // March 1970.
    AdjustDate();
}

void Time::ToString(AnsiString& out, const AnsiString& format, char delim) const
{
    out.Clear();
    bool hasHour = false;
    bool hasMinute = false;
    bool hasSecond = false;
    unsigned long pos = 0;
    while (pos < format.Length()) {
        if (!out.IsEmpty() && delim) out += delim;
        switch (format[pos]) {
            case 'h':
                OBRIN_CHECKC("Time::ToString", !hasHour);
                TokenToString(format, pos, out, 1, 2, hour, false);
                hasHour = true;
                break;
            // The letter 'm' means the minute here and the month in Date, which is why DateTime
            // has to split its format before either class sees it. Minutes and seconds need a run
            // of exactly two; only the hour may have one.
            case 'm':
                OBRIN_CHECKC("Time::ToString", !hasMinute);
                TokenToString(format, pos, out, 2, 2, minute, false);
                hasMinute = true;
                break;
            case 's':
                OBRIN_CHECKC("Time::ToString", !hasSecond);
                TokenToString(format, pos, out, 2, 2, second, false);
                hasSecond = true;
                break;
            default: OBRIN_THROW("Time::ToString", "format[pos]");
        }
        if (pos < format.Length() && delim) {
            OBRIN_CHECKC("Time::ToString", !delim||format[pos]==delim);
            ++pos;
        }
    }
}

AnsiString Time::ToString(const AnsiString& format, char delim) const
{
    AnsiString out;
    ToString(out, format, delim);
    return out;
}

Time::Time(const AnsiString& time, const AnsiString& format, char delim) : Time()
{
    bool hasHour = false;
    bool hasMinute = false;
    bool hasSecond = false;
    // A part that the format does not name stays 0, so "07" read with "hh" is 07:00:00.
    long h = 0;
    long m = 0;
    long s = 0;
    unsigned long fpos = 0;
    unsigned long spos = 0;
    while (fpos < format.Length()) {
        switch (format[fpos]) {
            case 'h':
                OBRIN_CHECKC("Time::Time", !hasHour);
                h = StringToToken(format, fpos, time, spos, 1, 2, delim);
                hasHour = true;
                break;
            case 'm':
                OBRIN_CHECKC("Time::Time", !hasMinute);
                m = StringToToken(format, fpos, time, spos, 2, 2, delim);
                hasMinute = true;
                break;
            case 's':
                OBRIN_CHECKC("Time::Time", !hasSecond);
                s = StringToToken(format, fpos, time, spos, 2, 2, delim);
                hasSecond = true;
                break;
            default: OBRIN_THROW("Time::Time", "format[fpos]");
        }
        if (fpos < format.Length() && delim) {
            OBRIN_CHECKC("Time::Time", format[fpos]==delim);
            ++fpos;
            OBRIN_CHECKC("Time::Time", spos<time.Length()&&time[spos]==delim);
            ++spos;
        }
    }
    // No token exists for milliseconds: writing leaves them out and reading sets them to 0.
    AdjustTime(static_cast<unsigned char>(h), static_cast<unsigned char>(m),
               static_cast<unsigned char>(s), 0);
}

void DateTime::ToString(AnsiString& out, const AnsiString& format, char dateDelim, char timeDelim,
                        char dtDelim) const
{
    AnsiString dateFormat;
    AnsiString timeFormat;
    SplitFormat(format, dateFormat, timeFormat);
    OBRIN_CHECKC("DateTime::ToString", dtDelim);
    AnsiString dateText;
    AnsiString timeText;
    if (!dateFormat.IsEmpty()) date.ToString(dateText, dateFormat, dateDelim);
    if (!timeFormat.IsEmpty()) time.ToString(timeText, timeFormat, timeDelim);
    // `out` is assigned only after both parts are written, so a format that fails leaves the
    // caller's string as it was.
    out = dateText;
    if (!dateText.IsEmpty() && !timeText.IsEmpty()) out += dtDelim;
    out += timeText;
}

AnsiString DateTime::ToString(const AnsiString& format, char dateDelim, char timeDelim,
                              char dtDelim) const
{
    AnsiString out;
    ToString(out, format, dateDelim, timeDelim, dtDelim);
    return out;
}

// The delimiters come in a different order from ToString, which takes the date-time delimiter
// last. All three are char, so swapped arguments still compile.
DateTime::DateTime(const AnsiString& text, const AnsiString& format, char dtDelim, char dateDelim,
                   char timeDelim)
    : DateTime()
{
    AnsiString dateFormat;
    AnsiString timeFormat;
    SplitFormat(format, dateFormat, timeFormat);
    OBRIN_CHECKC("DateTime::DateTime", dtDelim);
    // Without the date-time delimiter the whole text is the time text, or
    // the date text when the format has no time part (a date-only format
    // could otherwise never read its own output).
    const bool dateOnly = !dateFormat.IsEmpty() && timeFormat.IsEmpty();
    AnsiString dateText;
    AnsiString timeText;
    // The first dtDelim ends the date text, so it must not occur inside the date: with '.' for
    // both, "5.3.2024" would be cut after "5".
    unsigned long i = 0;
    while (i < text.Length() && text[i] != dtDelim) ++i;
    const bool split = i < text.Length();
    for (unsigned long k = 0; k < text.Length(); ++k) {
        if (!split)
            (dateOnly ? dateText : timeText) += text[k];
        else if (k > i)
            timeText += text[k];
        else if (k < i)
            dateText += text[k];
    }
    // A part without a format keeps its default value. When both formats are present but the text
    // has no dtDelim, the date text is empty and fails the length check in StringToToken.
    if (!dateFormat.IsEmpty()) date = Date(dateText, dateFormat, dateDelim);
    if (!timeFormat.IsEmpty()) time = Time(timeText, timeFormat, timeDelim);
}

} // namespace Obrin

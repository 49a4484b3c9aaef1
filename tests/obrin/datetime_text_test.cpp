/*
 * Checks the conversion of dates, times and their combination to text and back, driven by a format
 * of letter runs and delimiters. The failure tables name the kind of check, the function and the
 * condition text, which ties a bad format or text to the place that refuses it. A combined format
 * is split at its first ':' into a date part and a time part, while the text itself is split at a
 * separate date-time delimiter. The locale test depends on Russian regional settings.
 */
#include <Obrin/AnsiString.h>
#include <Obrin/DateTime.h>

#include "exception_expect.h"

#include <gtest/gtest.h>

#include <string>

using namespace Obrin;

namespace {

// Taking the count from Length means an embedded NUL is compared too, where a plain C string would
// end.
std::string Text(const AnsiString& s)
{
    return std::string(s.CharPointer(), s.Length());
}

const Date March5(5, mMarch, 2024);
// Milliseconds are 0 because the formats used here do not carry them; any other value would be
// lost on the way through text.
const Time NineOhFive(9, 5, 7, 0);

TEST(DateText, Writing)
{
    // A run of one letter writes the number without padding and a run of two pads it to two
    // digits, yet 15 under "d" keeps both digits. A yy writes the last two digits of the year. A
    // delimiter appears only once something follows it, so "dd.mm." ends without a dot. With
    // delimiter 0 the runs follow each other directly.
    const struct {
        Date date;
        const char* format;
        char delim;
        const char* text;
    } cases[] = {
        {March5, "dd.mm.yyyy", '.', "05.03.2024"},
        {March5, "d.m.yy", '.', "5.3.24"},
        {March5, "ddmmyyyy", 0, "05032024"},
        {March5, "yyyy-mm-dd", '-', "2024-03-05"},
        {March5, "dD.mM.yYyY", '.', "05.03.2024"}, // runs count without case
        {March5, "mm.yy", '.', "03.24"},
        {March5, "dd.mm.", '.', "05.03"},
        {Date(15, mDecember, 2024), "d.m.yyyy", '.', "15.12.2024"}, // more digits than the run
        {Date(), "dd.mm.yyyy", '.', "01.01.0000"},
        {Date(1, mJanuary, 1970), "dd.mm.yyyy", '.', "01.01.1970"},
        {March5, "", '.', ""},
    };
    for (const auto& c : cases) {
        // The old content shows that ToString replaces the target instead of appending to it.
        AnsiString out("stale");
        c.date.ToString(out, c.format, c.delim);
        EXPECT_EQ(c.text, Text(out)) << c.format;
        EXPECT_EQ(c.text, Text(c.date.ToString(c.format, c.delim))) << c.format;
    }
}

TEST(DateText, WritingFailures)
{
    // The check column tells a failed condition, CHECKC, from a THROW, which is raised when a
    // format character is no known token. Run lengths are judged in TokenToString, repeated fields
    // and wrong delimiters in Date::ToString.
    const struct {
        const char* format;
        char delim;
        const char* check;
        const char* function;
        const char* condition;
    } cases[] = {
        {"dd-mm-yyyy", '.', "CHECKC", "Date::ToString", "format[pos]==delim"},
        {"dd.mm.yyyy.dd", '.', "CHECKC", "Date::ToString", "!hasDay"},
        {"mm.dd.mm", '.', "CHECKC", "Date::ToString", "!hasMonth"},
        {"yy.yyyy", '.', "CHECKC", "Date::ToString", "!hasYear"},
        {"ddd.mm", '.', "CHECKC", "TokenToString", "n==n1||n==n2"},
        {"dd.mm.yyy", '.', "CHECKC", "TokenToString", "n==n1||n==n2"},
        {"dd.mm.y", '.', "CHECKC", "TokenToString", "n==n1||n==n2"},
        {"dd.xx", '.', "THROW", "Date::ToString", "format[pos]"},
        {"Dd.mm", '.', "THROW", "Date::ToString", "format[pos]"}, // 'D' is not a token
        {"dd.mm", 0, "THROW", "Date::ToString", "format[pos]"},   // no delimiter: '.' is foreign
    };
    for (const auto& c : cases)
        EXPECT_TRUE(FailsCheck([&] { March5.ToString(c.format, c.delim); }, c.function, c.condition,
                               c.check))
            << c.format;

    // What was written before the failure stays.
    AnsiString out;
    EXPECT_CHECKC("Date::ToString", "!hasDay", March5.ToString(out, "dd.mm.dd", '.'));
    // The second dot is already written when the repeated dd is found, so it is part of what
    // remains.
    EXPECT_EQ("05.03.", Text(out));
}

TEST(DateText, Reading)
{
    // Day and month accept one or two digits under either run length. Fields missing from the
    // format start as day 0, January and year 0: "03.2024" becomes 0 March 2024 and is carried
    // back to 29 February, while without a year no such carrying takes place.
    const struct {
        const char* text;
        const char* format;
        char delim;
        unsigned day, month, year;
    } cases[] = {
        {"5.3.2024", "dd.mm.yyyy", '.', 5, 3, 2024},
        {"05.03.2024", "d.m.yyyy", '.', 5, 3, 2024},
        {"05.03.24", "dd.mm.yy", '.', 5, 3, 1970}, // a two-digit year is before 1970
        {"03.2024", "mm.yyyy", '.', 29, 2, 2024},  // day 0 of March
        {"05032024", "ddmmyyyy", 0, 5, 3, 2024},
        {"2024-03-05", "yyyy-mm-dd", '-', 5, 3, 2024},
        {"31.04.2024", "dd.mm.yyyy", '.', 1, 5, 2024},
        {"05.03", "dd.mm", '.', 5, 3, 0}, // no year: the null year
        {"", "", '.', 0, 1, 0},
    };
    for (const auto& c : cases) {
        const Date d(c.text, c.format, c.delim);
        EXPECT_EQ(c.day, d.GetDay()) << c.text;
        EXPECT_EQ(c.month, d.GetMonth()) << c.text;
        EXPECT_EQ(c.year, d.GetYear()) << c.text;
    }
}

TEST(DateText, ReadingFailures)
{
    // In the conditions, n is the length of a run in the format and m the length of the matching
    // piece of text. With "005.03.2024" the run dd is fine and the three digits fail on m; with
    // ddd in the format it is n that fails.
    const struct {
        const char* text;
        const char* format;
        char delim;
        const char* check;
        const char* function;
        const char* condition;
    } cases[] = {
        {"05/03/2024", "dd.mm.yyyy", '.', "CHECKC", "StringToToken", "m==n1||m==n2"},
        {"005.03.2024", "dd.mm.yyyy", '.', "CHECKC", "StringToToken", "m==n1||m==n2"},
        {"05.03.2024", "ddd.mm.yyyy", '.', "CHECKC", "StringToToken", "n==n1||n==n2"},
        {"05.03.2024", "dD.mm.yyyy", '.', "CHECKC", "Date::Date",
         "format[fpos]==delim"}, // runs are exact
        {"05.03.2024", "dd-mm-yyyy", '.', "CHECKC", "Date::Date", "format[fpos]==delim"},
        {"05.03", "dd.mm.yyyy", '.', "CHECKC", "Date::Date",
         "spos<date.Length()&&date[spos]==delim"},
        {"05.03.2024", "dd.dd.yyyy", '.', "CHECKC", "Date::Date", "!hasDay"},
        {"05.03.2024", "mm.mm.yyyy", '.', "CHECKC", "Date::Date", "!hasMonth"},
        {"24.2024", "yy.yyyy", '.', "CHECKC", "Date::Date", "!hasYear"},
        {"05.03.2024", "dd.qq.yyyy", '.', "THROW", "Date::Date", "format[fpos]"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(
            FailsCheck([&] { Date(c.text, c.format, c.delim); }, c.function, c.condition, c.check))
            << c.text << " / " << c.format;
}

TEST(TimeText, Writing)
{
    // Minutes and seconds stay padded, so under "h:mm:ss" only the hour loses its leading zero.
    // The 999 ms of one entry do not show in the text.
    const struct {
        Time time;
        const char* format;
        char delim;
        const char* text;
    } cases[] = {
        {NineOhFive, "hh:mm:ss", ':', "09:05:07"}, {NineOhFive, "h:mm:ss", ':', "9:05:07"},
        {NineOhFive, "hhmmss", 0, "090507"},       {NineOhFive, "hh:mm", ':', "09:05"},
        {NineOhFive, "hH:mM:sS", ':', "09:05:07"}, {Time(23, 59, 0, 999), "h.mm", '.', "23.59"},
        {Time(), "hh:mm:ss", ':', "00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, Text(c.time.ToString(c.format, c.delim))) << c.format;
}

TEST(TimeText, WritingFailures)
{
    // A single h is valid but a single m is not, so "h:m:ss" fails at the minute. The delimiter
    // condition begins with !delim, so it holds without a comparison when the delimiter is 0.
    const struct {
        const char* format;
        char delim;
        const char* check;
        const char* function;
        const char* condition;
    } cases[] = {
        {"h:m:ss", ':', "CHECKC", "TokenToString", "n==n1||n==n2"},
        {"hhh:mm", ':', "CHECKC", "TokenToString", "n==n1||n==n2"},
        {"hh.mm", ':', "CHECKC", "Time::ToString", "!delim||format[pos]==delim"},
        {"hh:hh", ':', "CHECKC", "Time::ToString", "!hasHour"},
        {"mm:ss:mm", ':', "CHECKC", "Time::ToString", "!hasMinute"},
        {"ss:ss", ':', "CHECKC", "Time::ToString", "!hasSecond"},
        {"hh:tt", ':', "THROW", "Time::ToString", "format[pos]"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(FailsCheck([&] { NineOhFive.ToString(c.format, c.delim); }, c.function,
                               c.condition, c.check))
            << c.format;
}

TEST(TimeText, Reading)
{
    // 70 seconds are not refused but carried: 10:00:70 becomes 10:01:10. Fields that the format
    // omits stay 0, as the seconds of "23:59" do.
    const struct {
        const char* text;
        const char* format;
        char delim;
        unsigned h, m, s;
    } cases[] = {
        {"12:30:00", "hh:mm:ss", ':', 12, 30, 0}, {"7:05:09", "h:mm:ss", ':', 7, 5, 9},
        {"090507", "hhmmss", 0, 9, 5, 7},         {"23:59", "hh:mm", ':', 23, 59, 0},
        {"10:00:70", "hh:mm:ss", ':', 10, 1, 10}, // normalised
    };
    for (const auto& c : cases) {
        const Time t(c.text, c.format, c.delim);
        EXPECT_EQ(c.h, t.GetHour()) << c.text;
        EXPECT_EQ(c.m, t.GetMinute()) << c.text;
        EXPECT_EQ(c.s, t.GetSecond()) << c.text;
        EXPECT_EQ(0, t.GetMillisecond()) << c.text;
    }
}

TEST(TimeText, ReadingFailures)
{
    // There is no delimiter column because the calls below pass ':'; that is also why the format
    // "hh.mm.ss" fails at its first dot.
    const struct {
        const char* text;
        const char* format;
        const char* check;
        const char* function;
        const char* condition;
    } cases[] = {
        {"7:5:00", "hh:mm:ss", "CHECKC", "StringToToken", "m==n1||m==n2"},
        {"12:30:00", "hh:m:ss", "CHECKC", "StringToToken", "n==n1||n==n2"},
        {"12:30", "hh:mm:ss", "CHECKC", "Time::Time", "spos<time.Length()&&time[spos]==delim"},
        {"12:30:00", "hh.mm.ss", "CHECKC", "Time::Time", "format[fpos]==delim"},
        {"12:30", "hh:hh", "CHECKC", "Time::Time", "!hasHour"},
        {"12:30", "mm:mm", "CHECKC", "Time::Time", "!hasMinute"},
        {"12:30", "ss:ss", "CHECKC", "Time::Time", "!hasSecond"},
        {"12:30", "hh:xx", "THROW", "Time::Time", "format[fpos]"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(
            FailsCheck([&] { Time(c.text, c.format, ':'); }, c.function, c.condition, c.check))
            << c.text << " / " << c.format;
}

TEST(DateTimeText, WritingAndReading)
{
    const DateTime dt(March5, NineOhFive);
    // The arguments after the format are the date delimiter, the time delimiter and the character
    // put between date and time in the text. The ':' after yyyy only splits the format, so a space
    // comes out in its place.
    EXPECT_EQ("05.03.2024 09:05:07", Text(dt.ToString("dd.mm.yyyy:hh:mm:ss", '.', ':', ' ')));
    EXPECT_EQ("090507", Text(dt.ToString("hhmmss", '.', 0, ' '))); // no ':' : no date part
    // With one part empty the joining character is left out: no trailing space here, and no
    // leading one for ":hh:mm:ss" below.
    EXPECT_EQ("05.03.2024", Text(dt.ToString("dd.mm.yyyy:", '.', ':', ' ')));
    EXPECT_EQ("2024-03-05T09:05", Text(dt.ToString("yyyy-mm-dd:hh:mm", '-', ':', 'T')));
    EXPECT_EQ("09:05:07", Text(dt.ToString(":hh:mm:ss", '.', ':', ' ')));
    // The first ':' ends the date part after "hh", so the date writer gets the hour letters and
    // knows no such token.
    EXPECT_THROW_TEXT("Date::ToString", "format[pos]", dt.ToString("hh:mm:ss", '.', ':', ' '));
    // Both parts are present here, so a joining character is needed and 0 is refused.
    EXPECT_CHECKC("DateTime::ToString", "dtDelim", dt.ToString("dd.mm.yyyy:hh:mm:ss", '.', ':', 0));

    // The constructor takes its delimiters in another order than ToString: date-time first, then
    // date, then time.
    const DateTime parsed("05.03.2024 09:05:07", "dd.mm.yyyy:hh:mm:ss", ' ', '.', ':');
    EXPECT_TRUE(parsed == dt);
    // Without the date-time delimiter the whole text is the time. The
    // format splits at its first ':', so a time-only format with ':'
    // delimiters starts with an empty date part.
    const DateTime timeOnly("09:05:07", ":hh:mm:ss", ' ', '.', ':');
    EXPECT_TRUE(timeOnly.GetDate().IsNull());
    EXPECT_TRUE(timeOnly.GetTime() == NineOhFive);
    // Without a time format the whole text is the date.
    const DateTime dateOnly("05.03.2024", "dd.mm.yyyy:", ' ', '.', ':');
    EXPECT_TRUE(dateOnly.GetDate() == March5);
    EXPECT_TRUE(dateOnly.GetTime().IsNull());
    EXPECT_CHECKC("DateTime::DateTime", "dtDelim",
                  DateTime("05.03.2024 09:05:07", "dd.mm.yyyy:hh:mm:ss", 0, '.', ':'));
    // A date format with no date text in front of the delimiter.
    EXPECT_CHECKC("StringToToken", "m==n1||m==n2",
                  DateTime("09:05:07", "dd.mm.yyyy:hh:mm:ss", ' ', '.', ':'));
}

TEST(DateTimeText, LocaleDefaults)
{
    // The test locale is Russian: dd.MM.yyyy, HH:mm:ss.
    EXPECT_EQ("dd.mm.yyyy", Text(Date::DefaultFormat()));
    // Here mm means minutes, while in the date format it means the month; splitting a combined
    // format into two parts keeps them apart.
    EXPECT_EQ("hh:mm:ss", Text(Time::DefaultFormat()));
    EXPECT_EQ('.', Date::DateDelimiter());
    EXPECT_EQ(':', Time::TimeDelimiter());
    EXPECT_EQ("dd.mm.yyyy", Text(DateTime::DefaultDateFormat()));
    EXPECT_EQ("hh:mm:ss", Text(DateTime::DefaultTimeFormat()));
    // The two formats are joined with ':' and not with the space used in the text, so the result
    // splits again at its first ':'.
    EXPECT_EQ("dd.mm.yyyy:hh:mm:ss", Text(DateTime::DefaultDateTimeFormat()));
    EXPECT_EQ('.', DateTime::DateDelimiter());
    EXPECT_EQ(':', DateTime::TimeDelimiter());
    EXPECT_EQ(' ', DateTime::DateTimeDelimiter());
    EXPECT_EQ(':', DateTime::DateTimeFormatDelimiter());

    // Whole seconds again, as the comparison at the end takes in the full value and the text has
    // no milliseconds.
    const DateTime dt(Date(31, mDecember, 2037), Time(23, 59, 58, 0));
    const AnsiString text =
        dt.ToString(DateTime::DefaultDateTimeFormat(), DateTime::DateDelimiter(),
                    DateTime::TimeDelimiter(), DateTime::DateTimeDelimiter());
    EXPECT_EQ("31.12.2037 23:59:58", Text(text));
    EXPECT_TRUE(DateTime(text, DateTime::DefaultDateTimeFormat(), DateTime::DateTimeDelimiter(),
                         DateTime::DateDelimiter(), DateTime::TimeDelimiter()) == dt);
}

} // namespace

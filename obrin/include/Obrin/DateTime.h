#pragma once
// Obrin::DateTime: a local date and time of day.
//
// Layout: a Date, then a Time (10 bytes). The default value is the null
// date at midnight. The hour, minute, second and millisecond moves carry
// into the date; negative amounts move backwards.

#include <Obrin/Date.h>
#include <Obrin/Export.h>
#include <Obrin/Time.h>
#include <Obrin/TimeOffset.h>

namespace Obrin {

class AnsiString;

class OBRIN_API DateTime {
public:
    DateTime() noexcept {}
    DateTime(const Date& d, const Time& t) noexcept : date(d), time(t) {}
    DateTime(const DateTime& other) noexcept = default;
    // The local date and time of the instant; raises for instants before
    // 1970 in local time (the date check of SetDate).
    explicit DateTime(const TimeOffset& offset);
    // Parses a date text and a time text joined by `dtDelim`; the format is
    // the date format and the time format joined by ':'.
    DateTime(const AnsiString& text, const AnsiString& format, char dtDelim, char dateDelim,
             char timeDelim);

    DateTime& operator=(const DateTime& other) noexcept = default;

    void SetDate(const Date& d) noexcept { date = d; }
    void SetTime(const Time& t) noexcept { time = t; }
    void SetDateTime(const Date& d, const Time& t) noexcept
    {
        date = d;
        time = t;
    }
    void Clear() noexcept;

    const Date& GetDate() const noexcept { return date; }
    const Time& GetTime() const noexcept { return time; }

    void OffsetDay(char days);
    void OffsetMonth(char months);
    void OffsetYear(short years);
    void OffsetDate(char days, char months, short years);
    void OffsetHour(char hours);
    void OffsetMinute(char minutes);
    void OffsetSecond(char seconds);
    void OffsetMillisecond(short milliseconds);
    void OffsetTime(short ms, char s, char m, char h);

    // The instant of the local date and time; the null date raises.
    TimeOffset GetOffset() const;
    void OffsetDateTime(const TimeOffset& offset);
    DateTime& operator+=(const TimeOffset& offset);
    DateTime& operator-=(const TimeOffset& offset);
    DateTime operator+(const TimeOffset& offset) const;
    DateTime operator-(const TimeOffset& offset) const;
    TimeOffset operator-(const DateTime& other) const;

    bool operator==(const DateTime& other) const noexcept
    {
        return date == other.date && time == other.time;
    }
    bool operator!=(const DateTime& other) const noexcept { return !(*this == other); }
    bool operator<(const DateTime& other) const noexcept
    {
        return date != other.date ? date < other.date : time < other.time;
    }
    bool operator<=(const DateTime& other) const noexcept { return !(other < *this); }
    bool operator>(const DateTime& other) const noexcept { return other < *this; }
    bool operator>=(const DateTime& other) const noexcept { return !(*this < other); }

    static Date CurrentDate();
    static Time CurrentTime();
    static DateTime CurrentDateTime();

    // Note the order of the delimiters differs from the parsing constructor.
    void ToString(AnsiString& out, const AnsiString& format, char dateDelim, char timeDelim,
                  char dtDelim) const;
    AnsiString ToString(const AnsiString& format, char dateDelim, char timeDelim,
                        char dtDelim) const;
    static AnsiString DefaultDateFormat();
    static AnsiString DefaultTimeFormat();
    static AnsiString DefaultDateTimeFormat(); // date format + ':' + time format
    static char DateDelimiter();
    static char TimeDelimiter();
    static char DateTimeDelimiter() noexcept { return ' '; }
    static char DateTimeFormatDelimiter() noexcept { return ':'; }

private:
    void MoveByMilliseconds(long long amount);

    Date date;
    Time time;
};

} // namespace Obrin

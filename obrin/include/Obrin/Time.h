#pragma once
// Obrin::Time: a time of day of local civil time, to the millisecond.
//
// Layout: hour, minute, second (8 bits each), millisecond (16 bits).
// Midnight is the null time. Every change of the fields normalises them:
// milliseconds carry into seconds, seconds into minutes, minutes into
// hours, and whole days are dropped. Negative Offset amounts move
// backwards, wrapping through midnight.
//
// As a TimeOffset a time of day is the duration since midnight
// (GetOffset); adding or subtracting a duration wraps round the day.
// The conversion from a TimeOffset, however, reads an instant: it gives
// the local time of day at that instant.

#include <Obrin/Export.h>
#include <Obrin/TimeOffset.h>

namespace Obrin {

class AnsiString;

class OBRIN_API Time {
public:
    Time() noexcept : hour(0), minute(0), second(0), millisecond(0) {}
    Time(unsigned char h, unsigned char m, unsigned char s, unsigned short ms);
    Time(const Time& other) noexcept = default;
    // The local time of day of the instant; stored as converted.
    explicit Time(const TimeOffset& offset);
    // Parses `text` in `format` (see DateTimeText); the millisecond is 0.
    Time(const AnsiString& text, const AnsiString& format, char delim);

    Time& operator=(const Time& other) noexcept = default;

    void SetHour(unsigned char h);
    void SetMinute(unsigned char m);
    void SetSecond(unsigned char s);
    void SetMillisecond(unsigned short ms);
    void SetTime(unsigned char h, unsigned char m, unsigned char s, unsigned short ms);
    void Clear() noexcept;

    unsigned char GetHour() const noexcept { return hour; }
    unsigned char GetMinute() const noexcept { return minute; }
    unsigned char GetSecond() const noexcept { return second; }
    unsigned short GetMillisecond() const noexcept { return millisecond; }

    void OffsetHour(char hours);
    void OffsetMinute(char minutes);
    void OffsetSecond(char seconds);
    void OffsetMillisecond(short milliseconds);
    void OffsetTime(short ms, char s, char m, char h);

    // Duration since midnight.
    TimeOffset GetOffset() const noexcept;
    void OffsetTime(const TimeOffset& offset) noexcept;
    Time& operator+=(const TimeOffset& offset) noexcept;
    Time& operator-=(const TimeOffset& offset) noexcept;
    Time operator+(const TimeOffset& offset) const noexcept;
    Time operator-(const TimeOffset& offset) const noexcept;
    // Signed: negative when `other` is later in the day.
    TimeOffset operator-(const Time& other) const noexcept;

    bool operator==(const Time& other) const noexcept;
    bool operator!=(const Time& other) const noexcept { return !(*this == other); }
    bool operator<(const Time& other) const noexcept;
    bool operator<=(const Time& other) const noexcept { return !(other < *this); }
    bool operator>(const Time& other) const noexcept { return other < *this; }
    bool operator>=(const Time& other) const noexcept { return !(*this < other); }

    bool IsNull() const noexcept
    {
        return hour == 0 && minute == 0 && second == 0 && millisecond == 0;
    }

    // Local time of the system clock to the second (millisecond 0).
    static Time CurrentTime();

    // Text forms: tokens h/hh (hour), mm (minute), ss (second) separated by
    // `delim` (0: run together).
    void ToString(AnsiString& out, const AnsiString& format, char delim) const;
    AnsiString ToString(const AnsiString& format, char delim) const;
    static AnsiString DefaultFormat(); // user locale's time pattern, lower-cased
    static char TimeDelimiter();       // user locale's time separator

private:
    void AdjustTime(unsigned int h, unsigned int m, unsigned int s, unsigned int ms) noexcept;
    long long MillisecondOfDay() const noexcept;
    void SetMillisecondOfDay(long long ms) noexcept;

    unsigned char hour;
    unsigned char minute;
    unsigned char second;
    unsigned short millisecond;
};

} // namespace Obrin

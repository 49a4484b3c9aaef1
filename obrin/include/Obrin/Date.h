#pragma once
// Obrin::Date: a calendar day of local civil time.
//
// Layout: day (8 bits), month (8 bits), year (16 bits). Year 0 is the null
// date (day 1, January, year 0). A date with a non-zero year lies in 1970 or
// later; 1 January 1970 is stored as day 0 of January 1970 (the one stored
// form with day 0), and is read as 1 January wherever a calendar day is
// needed (GetOffset, GetDayName, text forms). Normalised dates run up to
// 31 December 9999.
//
// Every change of the fields (except copies and the conversion from an
// instant) normalises them: 31 April becomes 1 May, day 0 of March the last
// day of February, month 13 January of the next year; an earlier non-zero
// year becomes 1970. Negative Offset amounts move backwards.

#include <Obrin/Export.h>
#include <Obrin/TimeOffset.h>

namespace Obrin {

class AnsiString;

enum Month : unsigned char {
    mJanuary = 1,
    mFebruary = 2,
    mMarch = 3,
    mApril = 4,
    mMay = 5,
    mJune = 6,
    mJuly = 7,
    mAugust = 8,
    mSeptember = 9,
    mOctober = 10,
    mNovember = 11,
    mDecember = 12
};

class OBRIN_API Date {
public:
    // The null date.
    Date() noexcept : day(1), month(mJanuary), year(0) {}
    Date(unsigned char day, Month month, unsigned short year);
    Date(const Date& other) noexcept = default;
    // The local calendar date of the instant; stored as converted, no check.
    explicit Date(const TimeOffset& offset);
    // Parses `text` in `format` (see DateTimeText); normalised, no year check.
    Date(const AnsiString& text, const AnsiString& format, char delim);

    Date& operator=(const Date& other) noexcept = default;

    void SetDate(unsigned char d, Month m, unsigned short y);
    void SetYear(unsigned short y);
    void SetDay(unsigned char d);
    void SetMonth(Month m);
    void Clear() noexcept;

    unsigned char GetDay() const noexcept { return day; }
    Month GetMonth() const noexcept { return month; }
    unsigned short GetYear() const noexcept { return year; }

    void OffsetDay(char days);
    void OffsetMonth(char months);
    void OffsetYear(short years);
    void OffsetDate(char days, char months, short years);

    // The instant of local midnight at the start of the date.
    TimeOffset GetOffset() const;
    void OffsetDate(const TimeOffset& offset);
    Date& operator+=(const TimeOffset& offset);
    Date& operator-=(const TimeOffset& offset);
    Date operator+(const TimeOffset& offset) const;
    Date operator-(const TimeOffset& offset) const;
    TimeOffset operator-(const Date& other) const;

    bool operator==(const Date& other) const noexcept;
    bool operator!=(const Date& other) const noexcept { return !(*this == other); }
    bool operator<(const Date& other) const noexcept;
    bool operator<=(const Date& other) const noexcept { return !(other < *this); }
    bool operator>(const Date& other) const noexcept { return other < *this; }
    bool operator>=(const Date& other) const noexcept { return !(*this < other); }

    bool IsNull() const noexcept { return year == 0; }
    // 0 Sunday, 1 Monday ... 6 Saturday.
    int GetDayName() const;

    static bool IsLeapYear(unsigned short year) noexcept;
    // 0 for a value that is not a month.
    static int DaysInMonth(Month month, unsigned short year) noexcept;
    static Date CurrentDate();

    // Text forms: tokens d/dd (day), m/mm (month), yy/yyyy (year) separated
    // by `delim` (0: run together).
    void ToString(AnsiString& out, const AnsiString& format, char delim) const;
    AnsiString ToString(const AnsiString& format, char delim) const;
    static AnsiString DefaultFormat(); // user locale's short date, lower-cased
    static char DateDelimiter();       // user locale's date separator

private:
    void AdjustDate();

    unsigned char day;
    Month month;
    unsigned short year;
};

} // namespace Obrin

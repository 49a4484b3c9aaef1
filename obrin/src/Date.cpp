#include <Obrin/Date.h>

#include <Obrin/Exception.h>

#include "CalendarMath.h"
#include "SystemTimeConversion.h"

namespace Obrin {

namespace {

const char MktimeFailed[] = "mktime(&t)!=-1";

struct DateFields {
    unsigned char day;
    Month month;
    unsigned short year;
};

// 1 January 1970 is stored with day 0; everything that needs a calendar day
// reads it as day 1.
bool IsFirstStoredDay(unsigned char day, Month month, unsigned short year)
{
    return day == 0 && month == mJanuary && year == Calendar::FirstYear;
}

// The normalisation behind every change of a date. `day` and `month` may be
// below 1 only after a backward Offset move (`moved`); such a move that
// lands before 1 January 1970 fails instead of taking the stored form of
// that day.
DateFields Adjusted(long long day, long long month, unsigned short year, bool moved = false)
{
    if (year == 0) return DateFields{static_cast<unsigned char>(day), static_cast<Month>(month), 0};
    // An earlier non-zero year counts as 1970.
    const long long y = year >= Calendar::FirstYear ? year : Calendar::FirstYear;
    if (y > Calendar::FirstYear || day > 1 || month > 1 || (moved && (day < 1 || month < 1))) {
        const Calendar::Civil c = Calendar::Normalise(day, month, y);
        if (c.year < Calendar::FirstYear || c.year > Calendar::LastYear)
            OBRIN_CHECKC_TEXT("Date::AdjustDate", false, MktimeFailed);
        if (c.year == Calendar::FirstYear && c.month == 1 && c.day == 1)
            return DateFields{0, mJanuary, static_cast<unsigned short>(Calendar::FirstYear)};
        return DateFields{static_cast<unsigned char>(c.day), static_cast<Month>(c.month),
                          static_cast<unsigned short>(c.year)};
    }
    // 1 January 1970, or day 0 or 1 of January of an earlier year.
    return DateFields{0, mJanuary, static_cast<unsigned short>(Calendar::FirstYear)};
}

} // namespace

Date::Date(unsigned char d, Month m, unsigned short y) : Date()
{
    SetDate(d, m, y);
}

Date::Date(const TimeOffset& offset) : Date()
{
    const SYSTEMTIME st = LocalCalendarOf(offset, "Date::Date");
    day = static_cast<unsigned char>(st.wDay);
    month = static_cast<Month>(st.wMonth);
    year = st.wYear;
}

void Date::AdjustDate()
{
    const DateFields f = Adjusted(day, month, year);
    day = f.day;
    month = f.month;
    year = f.year;
}

void Date::SetDate(unsigned char d, Month m, unsigned short y)
{
    OBRIN_CHECKC("Date::SetDate", y>=1970||(!y&&d==1&&m==mJanuary));
    day = d;
    month = m;
    year = y;
    AdjustDate();
}

void Date::SetYear(unsigned short y)
{
    OBRIN_CHECKC("Date::SetYear", y>=1970);
    year = y;
    AdjustDate();
}

void Date::SetDay(unsigned char d)
{
    day = d;
    AdjustDate();
}

void Date::SetMonth(Month m)
{
    month = m;
    AdjustDate();
}

void Date::Clear() noexcept
{
    *this = Date();
}

void Date::OffsetDay(char days)
{
    OffsetDate(days, 0, 0);
}

void Date::OffsetMonth(char months)
{
    OffsetDate(0, months, 0);
}

void Date::OffsetYear(short years)
{
    OffsetDate(0, 0, years);
}

void Date::OffsetDate(char days, char months, short years)
{
    // The year is summed in its 16-bit width; day and month as plain
    // numbers so that negative amounts move backwards. The date changes only
    // when the result can be represented.
    const unsigned short y = static_cast<unsigned short>(year + years);
    const unsigned char from = IsFirstStoredDay(day, month, year) ? 1 : day;
    long long d = static_cast<long long>(from) + static_cast<signed char>(days);
    long long m = static_cast<long long>(month) + static_cast<signed char>(months);
    if (y == 0) {
        // A null-year date is not normalised; its fields keep their widths.
        d = static_cast<unsigned char>(d);
        m = static_cast<unsigned char>(m);
    }
    const DateFields f = Adjusted(d, m, y, true);
    day = f.day;
    month = f.month;
    year = f.year;
}

TimeOffset Date::GetOffset() const
{
    return InstantOf(CalendarFieldsOf(*this), "Date::GetOffset");
}

void Date::OffsetDate(const TimeOffset& offset)
{
    *this = Date(GetOffset() + offset);
}

Date& Date::operator+=(const TimeOffset& offset)
{
    OffsetDate(offset);
    return *this;
}

Date& Date::operator-=(const TimeOffset& offset)
{
    *this = Date(GetOffset() - offset);
    return *this;
}

Date Date::operator+(const TimeOffset& offset) const
{
    Date d(*this);
    d += offset;
    return d;
}

Date Date::operator-(const TimeOffset& offset) const
{
    Date d(*this);
    d -= offset;
    return d;
}

TimeOffset Date::operator-(const Date& other) const
{
    return GetOffset() - other.GetOffset();
}

bool Date::operator==(const Date& other) const noexcept
{
    return day == other.day && month == other.month && year == other.year;
}

bool Date::operator<(const Date& other) const noexcept
{
    if (year != other.year) return year < other.year;
    if (month != other.month) return month < other.month;
    return day < other.day;
}

int Date::GetDayName() const
{
    OBRIN_CHECKC_TEXT("Date::GetDayName", year != 0, MktimeFailed);
    const unsigned char d = IsFirstStoredDay(day, month, year) ? 1 : day;
    const Calendar::Civil c = Calendar::Normalise(d, month, year);
    // 1 January 1970 was a Thursday.
    return static_cast<int>(
        Calendar::FloorMod(Calendar::DaysFromCivil(c.year, c.month, c.day) + 4, 7));
}

bool Date::IsLeapYear(unsigned short y) noexcept
{
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int Date::DaysInMonth(Month m, unsigned short y) noexcept
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < mJanuary || m > mDecember) return 0;
    return m == mFebruary && IsLeapYear(y) ? 29 : days[m - 1];
}

Date Date::CurrentDate()
{
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    Date d;
    d.SetDate(static_cast<unsigned char>(st.wDay), static_cast<Month>(st.wMonth), st.wYear);
    return d;
}

} // namespace Obrin

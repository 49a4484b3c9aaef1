/*
 * Converts by chaining two Win32 calls, with a local FILETIME as the step between UTC and
 * SYSTEMTIME. Each result is checked under the caller's `function` name, so a failure is reported
 * as that of the calling operation.
 */
#include "SystemTimeConversion.h"

#include <Obrin/Exception.h>

namespace Obrin {

SYSTEMTIME LocalCalendarOf(const TimeOffset& instant, const char* function)
{
    FILETIME ft;
    ft.dwLowDateTime = instant.GetLow();
    ft.dwHighDateTime = instant.GetHigh();
    FILETIME lft;
    OBRIN_CHECKC(function, ::FileTimeToLocalFileTime(&ft, &lft));
    SYSTEMTIME st;
    OBRIN_CHECKC(function, ::FileTimeToSystemTime(&lft, &st));
    return st;
}

SYSTEMTIME CalendarFieldsOf(const Date& date)
{
    SYSTEMTIME st = {};
    st.wYear = date.GetYear();
    st.wMonth = date.GetMonth();
    st.wDay = date.GetDay();
    // The month and year are tested too, so day 0 in another month stays 0.
    if (st.wDay == 0 && st.wMonth == mJanuary && st.wYear == 1970) st.wDay = 1;
    return st;
}

TimeOffset InstantOf(const SYSTEMTIME& local, const char* function)
{
    SYSTEMTIME st = local;
    FILETIME lft;
    OBRIN_CHECKC(function, ::SystemTimeToFileTime(&st, &lft));
    FILETIME ft;
    OBRIN_CHECKC(function, ::LocalFileTimeToFileTime(&lft, &ft));
    return TimeOffset(static_cast<int>(ft.dwLowDateTime), static_cast<int>(ft.dwHighDateTime));
}

} // namespace Obrin

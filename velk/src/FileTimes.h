#pragma once
// System file times and the library's date-times: a FILETIME is the UTC
// instant on the tick scale of TimeOffset, presented by DateTime in local
// time; GetOffset() gives the UTC instant back.
#include <windows.h>
#include <Obrin/DateTime.h>
#include <Obrin/Exception.h>
#include <Obrin/TimeOffset.h>

namespace Velk {

inline Obrin::DateTime DateTimeOf(const FILETIME& ft)
{
    return Obrin::DateTime(
        Obrin::TimeOffset(static_cast<int>(ft.dwLowDateTime), static_cast<int>(ft.dwHighDateTime)));
}

inline FILETIME FileTimeOf(const Obrin::DateTime& time)
{
    Obrin::TimeOffset offset = time.GetOffset();
    FILETIME ft;
    ft.dwLowDateTime = offset.GetLow();
    ft.dwHighDateTime = offset.GetHigh();
    return ft;
}

// For search records: a time the calendar values cannot hold (an unset
// time of 0, or one before 1970 local time) gives the default date-time
// rather than ending the whole directory search.
inline Obrin::DateTime SearchTimeOf(const FILETIME& ft)
{
    try {
        return DateTimeOf(ft);
    } catch (const Obrin::Exception&) {
        return Obrin::DateTime();
    }
}

} // namespace Velk

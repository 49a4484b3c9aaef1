#pragma once
// System file times as the library's date-time and duration values, shared
// by the process and thread time queries.
#include <windows.h>
#include <Obrin/DateTime.h>

namespace Velk {
namespace Detail {

inline Obrin::TimeOffset OffsetOf(const FILETIME& ft)
{
    return Obrin::TimeOffset(static_cast<int>(ft.dwLowDateTime),
                             static_cast<int>(ft.dwHighDateTime));
}

// Fills the non-null outputs; the date-time conversions may raise (an exit
// time of 0 lies before 1970), in which case nothing has been stored yet.
inline void StoreTimes(const FILETIME& c, const FILETIME& e, const FILETIME& k, const FILETIME& u,
                       Obrin::DateTime* creation, Obrin::DateTime* exit, Obrin::TimeOffset* kernel,
                       Obrin::TimeOffset* user)
{
    Obrin::DateTime cd, ed;
    if (creation) cd = Obrin::DateTime(OffsetOf(c));
    if (exit) ed = Obrin::DateTime(OffsetOf(e));
    if (creation) *creation = cd;
    if (exit) *exit = ed;
    if (kernel) *kernel = OffsetOf(k);
    if (user) *user = OffsetOf(u);
}

} // namespace Detail
} // namespace Velk

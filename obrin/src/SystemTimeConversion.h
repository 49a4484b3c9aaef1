#pragma once
// Conversions between instants (TimeOffset, UTC file time) and local
// calendar fields through the system's time-zone rules. `function` names
// the operation whose check fails.

#include <Obrin/Date.h>
#include <Obrin/TimeOffset.h>

#include <windows.h>

namespace Obrin {

// The local calendar fields of the instant; raises on a failed conversion
// (for instance an offset beyond the file-time range).
SYSTEMTIME LocalCalendarOf(const TimeOffset& instant, const char* function);

// The calendar fields of a date at midnight; 1 January 1970, stored with
// day 0, is given as day 1.
SYSTEMTIME CalendarFieldsOf(const Date& date);

// The instant of local calendar fields; raises when the system refuses the
// fields (year before 1601, day 0, ...) or the conversion to UTC.
TimeOffset InstantOf(const SYSTEMTIME& local, const char* function);

} // namespace Obrin

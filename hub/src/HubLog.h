#pragma once
// The hub's own log: one line per event (its start, a notice of the
// journal, a request when no request_log file is configured, a failure).
// Where the lines go is the platform's (HubLogWin32.cpp, HubLogPosix.cpp):
// the Windows console as before; on POSIX standard error, and under
// systemd each line with its sd-daemon priority prefix ("<3>" error, "<4>"
// warning, "<6>" information) and no stamp of its own, as journald stamps
// and ranks what it reads.

#include <ctime>
#include <string>

namespace TavroHub {

enum class HubLogLevel { Error = 3, Warning = 4, Info = 6 };

// Writes `line` (no line end) whole, even when threads log at once.
void HubLog(HubLogLevel level, const std::string& line);

// Whether a line needs a time stamp of its own: false when journald (or
// another reader that stamps lines) takes them.
bool HubLogNeedsStamp();

// "2027-01-04T23:22:42Z"
std::string UtcStamp(std::time_t when);

} // namespace TavroHub

// The clock and identity that head every log line: a platform end, so the
// core carries no system header (win32/src/TavroClock.cpp, and for the
// native builds host/src/TavroHostEnds.cpp).
#pragma once

#include <string>

namespace TavroClock {

struct Stamp {
    unsigned year = 0, month = 0, day = 0;
    unsigned hour = 0, minute = 0, second = 0, millisecond = 0;
    unsigned long process = 0, thread = 0;
};

// Local time now, and the calling process and thread.
Stamp Now();

// The path of the running program, for the log's start line; empty when the
// platform cannot tell.
std::string Program();

} // namespace TavroClock

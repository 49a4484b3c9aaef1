// The clock seam of the register driver: what heads every line of the
// exchange log (local time, process and thread) and times each exchange.
//
// The driver is handed a clock as it is handed a port, so the core carries
// no system header and a test can fix the time a line shows. Production
// has one per platform (TavroSystemClock: driver/win32, and driver/host for
// the native builds); a clock is shared by every driver of a process and
// must outlive them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// One moment as a log line shows it.
struct TavroClockStamp {
    unsigned year = 0, month = 0, day = 0;
    unsigned hour = 0, minute = 0, second = 0, millisecond = 0;
    unsigned long process = 0, thread = 0;
};

class ITavroClock {
public:
    virtual ~ITavroClock() = default;

    // Local time now, as the technician's clock on the till shows it (the
    // log is read beside the shop's own records), with the calling process
    // and thread as a debugger shows them. Called from any thread.
    virtual TavroClockStamp Now() const = 0;

    // The path of the running program, for the line that opens a log file;
    // empty when the platform cannot tell.
    virtual std::string Program() const = 0;

    // A steady clock in milliseconds for the time an exchange took: it must
    // not jump when the wall clock is set (the register's own SetTime may
    // be what sets it).
    virtual std::uint64_t Milliseconds() const
    {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
};

// The platform's clock, one per process, never destroyed.
ITavroClock& TavroSystemClock();

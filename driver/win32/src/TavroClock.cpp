// The log's clock on Windows: local time as the technician's clock shows it,
// and the ids a debugger or Process Monitor shows for the same process.
#include "TavroClock.h"

#include <windows.h>

namespace {

class Win32Clock final : public ITavroClock {
public:
    TavroClockStamp Now() const override
    {
        SYSTEMTIME now;
        GetLocalTime(&now);
        TavroClockStamp stamp;
        stamp.year = now.wYear;
        stamp.month = now.wMonth;
        stamp.day = now.wDay;
        stamp.hour = now.wHour;
        stamp.minute = now.wMinute;
        stamp.second = now.wSecond;
        stamp.millisecond = now.wMilliseconds;
        stamp.process = GetCurrentProcessId();
        stamp.thread = GetCurrentThreadId();
        return stamp;
    }

    std::string Program() const override
    {
        char path[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
        return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
    }
};

} // namespace

ITavroClock& TavroSystemClock()
{
    // Never destroyed: a driver in a static object may still log while the
    // process ends.
    static Win32Clock* clock = new Win32Clock;
    return *clock;
}

// The log's clock on Windows: local time as the technician's clock shows it,
// and the ids a debugger or Process Monitor shows for the same process.
#include "TavroClock.h"

#include <windows.h>

namespace TavroClock {

Stamp Now()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    Stamp stamp;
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

std::string Program()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

} // namespace TavroClock

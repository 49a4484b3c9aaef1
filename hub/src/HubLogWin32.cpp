#include "HubLog.h"

#include <cstdio>
#include <mutex>

namespace TavroHub {

namespace {
std::mutex g_writing;
}

void HubLog(HubLogLevel level, const std::string& line)
{
    // The console shows both streams; a failure goes where a script that
    // starts the hub looks for it.
    std::FILE* out = level == HubLogLevel::Error ? stderr : stdout;
    std::lock_guard<std::mutex> lock(g_writing);
    std::fputs((line + "\n").c_str(), out);
    std::fflush(out);
}

bool HubLogNeedsStamp()
{
    return true;
}

std::string UtcStamp(std::time_t when)
{
    std::tm utc{};
    gmtime_s(&utc, &when);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return stamp;
}

} // namespace TavroHub

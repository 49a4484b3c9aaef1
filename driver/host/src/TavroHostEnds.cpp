// The platform ends of the driver core in its native builds: the clock is
// the C library's, the log file the POSIX one (driver/posix: its switch is
// off unless VUDADAZA_LOG or a log.conf turns it on), and the production
// port the POSIX one as well (CreateTavroLinePort, the ports file).
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

#include "TavroClock.h"
#include "TavroLogFile.h"
#include "TavroPosixLog.h"

namespace {

class HostClock final : public ITavroClock {
public:
    TavroClockStamp Now() const override
    {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&seconds, &local);
        TavroClockStamp stamp;
        stamp.year = static_cast<unsigned>(local.tm_year + 1900);
        stamp.month = static_cast<unsigned>(local.tm_mon + 1);
        stamp.day = static_cast<unsigned>(local.tm_mday);
        stamp.hour = static_cast<unsigned>(local.tm_hour);
        stamp.minute = static_cast<unsigned>(local.tm_min);
        stamp.second = static_cast<unsigned>(local.tm_sec);
        stamp.millisecond = static_cast<unsigned>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000);
        stamp.process = static_cast<unsigned long>(getpid());
        stamp.thread =
            static_cast<unsigned long>(std::hash<std::thread::id>()(std::this_thread::get_id()));
        return stamp;
    }

    // Linux names the running program by /proc/self/exe; elsewhere the log
    // goes without it.
    std::string Program() const override
    {
        char path[4096];
        const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
        return length > 0 && static_cast<std::size_t>(length) < sizeof path
                   ? std::string(path, static_cast<std::size_t>(length))
                   : std::string();
    }
};

} // namespace

ITavroClock& TavroSystemClock()
{
    // Never destroyed: a driver in a static object may still log while the
    // process ends.
    static HostClock* clock = new HostClock;
    return *clock;
}

ITavroLogFile& TavroSystemLogFile()
{
    return TavroPosixLogFile();
}

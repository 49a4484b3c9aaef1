#include "HubLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace TavroHub {

namespace {

std::mutex g_writing;

// systemd names the journal's stream in JOURNAL_STREAM ("DEV:INODE"); it
// is our standard error only when that still goes there (a program started
// from the service with its output redirected inherits the variable).
bool ToJournal()
{
    static const bool journal = [] {
        const char* stream = std::getenv("JOURNAL_STREAM");
        struct stat st {};
        if (!stream || ::fstat(STDERR_FILENO, &st) != 0) return false;
        unsigned long long device = 0, inode = 0;
        if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
        return device == static_cast<unsigned long long>(st.st_dev) &&
               inode == static_cast<unsigned long long>(st.st_ino);
    }();
    return journal;
}

} // namespace

void HubLog(HubLogLevel level, const std::string& line)
{
    std::string text;
    if (ToJournal()) text = "<" + std::to_string(static_cast<int>(level)) + ">";
    text += line;
    // A line break inside would split one event into two journal entries.
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    text += '\n';
    std::lock_guard<std::mutex> lock(g_writing);
    // One write per line: lines of two processes on one stream stay whole.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

bool HubLogNeedsStamp()
{
    return !ToJournal();
}

std::string UtcStamp(std::time_t when)
{
    std::tm utc{};
    gmtime_r(&when, &utc);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return stamp;
}

} // namespace TavroHub

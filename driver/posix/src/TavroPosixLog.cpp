#include "TavroPosixLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>

#include "TavroLogParts.h"
#include "UniquePosix.h"

namespace {

// How long a line waits for another process to finish its write before it
// is given up: a writer holds the lock for one write only.
constexpr auto kLockWait = std::chrono::milliseconds(5000);
// Kept to a range where a file stays readable and a byte count cannot
// overflow, as on Windows.
constexpr unsigned long kMinKB = 16, kMaxKB = 1024 * 1024;

std::string Trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string DefaultFolder()
{
    const std::string state = Environment("XDG_STATE_HOME");
    if (!state.empty() && state[0] == '/') return state + "/tavro/log";
    const std::string home = Environment("HOME");
    return home.empty() ? std::string() : home + "/.local/state/tavro/log";
}

class PosixLogDisk final : public ITavroLogDisk {
public:
    std::string Today() override
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char day[16];
        std::strftime(day, sizeof day, "%Y%m%d", &local);
        return day;
    }
    std::uint64_t Milliseconds() override
    {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    bool Open(const std::string& path) override
    {
        file_.reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
        return static_cast<bool>(file_);
    }
    void CreateFolders(const std::string& folder) override
    {
        for (std::size_t i = 1; i <= folder.size(); ++i)
            if (i == folder.size() || folder[i] == '/') ::mkdir(folder.substr(0, i).c_str(), 0755);
    }
    bool IsOpen() const override { return static_cast<bool>(file_); }
    void Close() override { file_.reset(); }
    bool Lock() override
    {
        // flock goes with the descriptor: a process that dies holding it
        // releases it.
        const auto until = std::chrono::steady_clock::now() + kLockWait;
        for (;;) {
            if (::flock(file_.get(), LOCK_EX | LOCK_NB) == 0) return true;
            if (errno != EWOULDBLOCK && errno != EINTR) return false;
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Unlock() override { ::flock(file_.get(), LOCK_UN); }
    bool Size(std::uint64_t& bytes) override
    {
        struct stat st {};
        if (::fstat(file_.get(), &st) != 0) return false;
        bytes = static_cast<std::uint64_t>(st.st_size);
        return true;
    }
    bool Write(const std::string& bytes) override
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(file_.get(), bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    char Separator() const override { return '/'; }
    const char* LineEnd() const override { return "\n"; }

private:
    UniqueFd file_;
};

class PosixLogFile final : public ITavroLogFile {
public:
    TavroLogSettings ReadSettings() const override
    {
        return ReadTavroPosixLogSettings(TavroLogConfFiles());
    }
    void Append(const std::string& folder, std::uint32_t maxBytes, const std::string& line,
                const StartLine& startLine) noexcept override
    {
        try {
            parts_.Append(folder, maxBytes, line, startLine);
        } catch (...) {
            // Out of memory for the line: it is lost, the operation goes on.
        }
    }

private:
    PosixLogDisk disk_;
    TavroLogParts parts_{disk_};
};

} // namespace

std::vector<std::string> TavroLogConfFiles()
{
    std::vector<std::string> files;
    const std::string config = Environment("XDG_CONFIG_HOME");
    const std::string home = Environment("HOME");
    if (!config.empty() && config[0] == '/')
        files.push_back(config + "/tavro/log.conf");
    else if (!home.empty())
        files.push_back(home + "/.config/tavro/log.conf");
    files.push_back("/etc/tavro/log.conf");
    return files;
}

TavroLogSettings ReadTavroPosixLogSettings(const std::vector<std::string>& files)
{
    TavroLogSettings settings;
    std::string enabled, folder, sizeKB, source;
    for (const std::string& file : files) {
        std::ifstream in(file);
        if (!in) continue;
        // The first file that exists decides, whatever it holds.
        source = file;
        std::string line;
        while (std::getline(in, line)) {
            const std::string text = Trimmed(line.substr(0, line.find('#')));
            const auto eq = text.find('=');
            if (eq == std::string::npos) continue;
            const std::string name = Trimmed(text.substr(0, eq));
            const std::string value = Trimmed(text.substr(eq + 1));
            if (name == "Enabled") enabled = value;
            if (name == "Folder") folder = value;
            if (name == "MaxSizeKB") sizeKB = value;
        }
        break;
    }
    char* end = nullptr;
    unsigned long kb = sizeKB.empty() ? 0 : std::strtoul(sizeKB.c_str(), &end, 10);
    if (kb == 0 || (end && *end != 0)) kb = TavroLog::kDefaultMaxSizeKB;
    kb = kb < kMinKB ? kMinKB : kb > kMaxKB ? kMaxKB : kb;
    settings.maxBytes = static_cast<std::uint32_t>(kb * 1024u);

    const std::string forced = Environment(TavroLog::kEnvironmentVariable);
    if (!forced.empty()) {
        settings.enabled = true;
        settings.folder = forced;
        settings.source = TavroLog::kEnvironmentVariable;
        return settings;
    }
    if (enabled != "1") return TavroLogSettings{};
    settings.folder = folder.empty() ? DefaultFolder() : folder;
    settings.enabled = !settings.folder.empty();
    settings.source = settings.enabled ? source : std::string();
    return settings;
}

ITavroLogFile& TavroPosixLogFile()
{
    // Never destroyed: a driver in a static object may still log while the
    // process ends.
    static PosixLogFile* file = new PosixLogFile;
    return *file;
}

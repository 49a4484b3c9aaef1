#include "TavroLogFile.h"

#include <windows.h>

#include <cstdio>
#include <mutex>

#include "UniqueWin32.h"

namespace {

// A day has at most this many parts; past them the day's log stops rather
// than fill the disk.
constexpr unsigned kMaxParts = 999;
// After a failed open the folder is not tried again for this long, so an
// unwritable folder costs next to nothing per exchange.
constexpr DWORD kRetryMs = 2000;

void CreateFolders(const std::string& folder)
{
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '\\' || folder[i] == '/') {
            const std::string prefix = folder.substr(0, i);
            // "C:" and "\\server" are not folders to create.
            if (prefix.size() > 2 || (prefix.size() == 2 && prefix[1] != ':'))
                CreateDirectoryA(prefix.c_str(), nullptr);
        }
    }
}

using StartLine = ITavroLogFile::StartLine;

// How long a line waits for another process to finish its write before it
// is given up: a writer holds the lock for one write only, so only a process
// stopped in the middle of one keeps it this long.
constexpr DWORD kLockWaitMs = 5000;

// The lock of the whole log file between processes: one byte far beyond any
// size a log reaches, so it never stands in the way of a write, and it goes
// with the handle when a process dies holding it.
class FileLock {
public:
    explicit FileLock(HANDLE file) : file_(file)
    {
        const DWORD start = GetTickCount();
        for (;;) {
            OVERLAPPED at = Region();
            if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &at)) {
                taken_ = true;
                return;
            }
            if (GetTickCount() - start >= kLockWaitMs) return;
            Sleep(1);
        }
    }
    ~FileLock()
    {
        if (!taken_) return;
        OVERLAPPED at = Region();
        UnlockFileEx(file_, 0, 1, 0, &at);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Taken() const { return taken_; }

private:
    static OVERLAPPED Region()
    {
        OVERLAPPED at;
        ZeroMemory(&at, sizeof at);
        at.Offset = 0xFFFFFFFE;
        at.OffsetHigh = 0x3FFFFFFF;
        return at;
    }
    HANDLE file_;
    bool taken_ = false;
};

class SharedFile {
public:
    void Append(const std::string& folder, std::uint32_t maxBytes, const std::string& line,
                const StartLine& startLine)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        SYSTEMTIME now;
        GetLocalTime(&now);
        char day[16];
        std::snprintf(day, sizeof day, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
        if (folder != folder_ || day != day_) {
            CloseFile();
            folder_ = folder;
            day_ = day;
            part_ = 1;
            failedAt_ = 0;
            failed_ = false;
        }
        const std::string text = line + "\r\n";
        // The file lock keeps other processes out from the size check to the
        // end of the write: appends are not atomic between processes
        // everywhere (Wine's are not), and a rotation must see the size that
        // its own write lands on.
        for (unsigned tries = 0; tries <= kMaxParts; ++tries) {
            if (!file_ && !OpenPart()) return;
            Fit fit = Fit::Broken;
            bool written = false;
            {
                const FileLock held(file_.get());
                if (!held.Taken()) return;
                // The first line of this process in a part says who writes
                // what follows.
                const std::string lines =
                    (startLine && announced_ != Path() ? startLine() + "\r\n" : "") + text;
                fit = Fits(maxBytes, lines.size());
                if (fit == Fit::Yes) {
                    DWORD count = 0;
                    written = WriteFile(file_.get(), lines.data(), static_cast<DWORD>(lines.size()),
                                        &count, nullptr) &&
                              count == lines.size();
                }
            }
            if (fit == Fit::Full) {
                // Past the last part the day's log stops.
                CloseFile();
                ++part_;
                continue;
            }
            if (!written) {
                CloseFile(); // the next line opens it again
                return;
            }
            announced_ = Path();
            return;
        }
    }

private:
    enum class Fit { Yes, Full, Broken };

    // Whether the open part has room for `bytes` more (with the lock held:
    // another process may have filled it).
    Fit Fits(std::uint32_t maxBytes, std::size_t bytes)
    {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file_.get(), &size)) return Fit::Broken;
        // An empty part takes any line, so an oversize line cannot stall.
        if (size.QuadPart != 0 && size.QuadPart + static_cast<LONGLONG>(bytes) > maxBytes)
            return Fit::Full;
        return Fit::Yes;
    }

    std::string Path() const
    {
        std::string path = folder_;
        if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
        path += "VUDAdaza-" + day_;
        if (part_ > 1) path += "." + std::to_string(part_);
        return path + ".log";
    }

    bool OpenPart()
    {
        if (failed_ && GetTickCount() - failedAt_ < kRetryMs) return false;
        if (part_ > kMaxParts) return false;
        const std::string path = Path();
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Reading rights as well: a handle that may only append cannot
            // take a lock on the file.
            file_.reset(
                CreateFileA(path.c_str(),
                            FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file_) {
                failed_ = false;
                return true;
            }
            if (attempt == 0) CreateFolders(folder_);
        }
        failed_ = true;
        failedAt_ = GetTickCount();
        return false;
    }

    void CloseFile() { file_.reset(); }

    std::mutex mutex_;
    std::string announced_; // the part this process has written its start line to
    UniqueHandle file_;
    std::string folder_;
    std::string day_;
    unsigned part_ = 1;
    bool failed_ = false;
    DWORD failedAt_ = 0;
};

SharedFile& File()
{
    // Never destroyed: a driver in a static object may still log while the
    // process ends.
    static SharedFile* file = new SharedFile;
    return *file;
}

// The switch from the environment and the registry, and the one shared file.
class Win32LogFile final : public ITavroLogFile {
public:
    TavroLogSettings ReadSettings() const override { return TavroLog::ReadSettings(); }

    void Append(const std::string& folder, std::uint32_t maxBytes, const std::string& line,
                const StartLine& startLine) noexcept override
    {
        try {
            File().Append(folder, maxBytes, line, startLine);
        } catch (...) {
            // Out of memory for the line: it is lost, the operation goes on.
        }
    }
};

} // namespace

ITavroLogFile& TavroSystemLogFile()
{
    // Never destroyed, like the file it writes to.
    static Win32LogFile* file = new Win32LogFile;
    return *file;
}

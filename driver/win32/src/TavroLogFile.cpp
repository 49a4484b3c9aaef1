#include "TavroLogFile.h"

#include <windows.h>

#include <cstdio>

#include "TavroLogParts.h"
#include "UniqueWin32.h"

namespace {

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

// How long a line waits for another process to finish its write before it
// is given up: a writer holds the lock for one write only, so only a process
// stopped in the middle of one keeps it this long.
constexpr DWORD kLockWaitMs = 5000;

// The lock of the whole log file between processes is one byte far beyond
// any size a log reaches, so it never stands in the way of a write, and it
// goes with the handle when a process dies holding it.
OVERLAPPED LockRegion()
{
    OVERLAPPED at;
    ZeroMemory(&at, sizeof at);
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x3FFFFFFF;
    return at;
}

class Win32LogDisk final : public ITavroLogDisk {
public:
    std::string Today() override
    {
        SYSTEMTIME now;
        GetLocalTime(&now);
        char day[16];
        std::snprintf(day, sizeof day, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
        return day;
    }
    std::uint64_t Milliseconds() override { return GetTickCount64(); }
    bool Open(const std::string& path) override
    {
        // Reading rights as well: a handle that may only append cannot take
        // a lock on the file.
        file_.reset(CreateFileA(
            path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(file_);
    }
    void CreateFolders(const std::string& folder) override { ::CreateFolders(folder); }
    bool IsOpen() const override { return static_cast<bool>(file_); }
    void Close() override { file_.reset(); }
    bool Lock() override
    {
        const DWORD start = GetTickCount();
        for (;;) {
            OVERLAPPED at = LockRegion();
            if (LockFileEx(file_.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                           0, &at))
                return true;
            if (GetTickCount() - start >= kLockWaitMs) return false;
            Sleep(1);
        }
    }
    void Unlock() override
    {
        OVERLAPPED at = LockRegion();
        UnlockFileEx(file_.get(), 0, 1, 0, &at);
    }
    bool Size(std::uint64_t& bytes) override
    {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file_.get(), &size)) return false;
        bytes = static_cast<std::uint64_t>(size.QuadPart);
        return true;
    }
    bool Write(const std::string& bytes) override
    {
        DWORD count = 0;
        return WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &count,
                         nullptr) &&
               count == bytes.size();
    }
    char Separator() const override { return '\\'; }
    const char* LineEnd() const override { return "\r\n"; }

private:
    UniqueHandle file_;
};

TavroLogParts& File()
{
    // Never destroyed: a driver in a static object may still log while the
    // process ends.
    static Win32LogDisk* disk = new Win32LogDisk;
    static TavroLogParts* parts = new TavroLogParts(*disk);
    return *parts;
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

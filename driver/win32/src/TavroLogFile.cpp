#include "TavroLogFile.h"

#include <windows.h>

#include <cstdio>
#include <mutex>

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

class SharedFile {
public:
    ~SharedFile() { CloseFile(); }

    void Append(const std::string& folder, std::uint32_t maxBytes, const std::string& line)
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
        if (!Ready(maxBytes, text.size())) return;
        DWORD written = 0;
        if (!WriteFile(file_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size())
            CloseFile(); // the next line opens it again
    }

private:
    // An open part with room for `bytes` more, moving on to the next part
    // when the current one is full (another process may have filled it).
    bool Ready(std::uint32_t maxBytes, std::size_t bytes)
    {
        for (;;) {
            if (file_ == INVALID_HANDLE_VALUE && !OpenPart()) return false;
            LARGE_INTEGER size;
            if (!GetFileSizeEx(file_, &size)) {
                CloseFile();
                return false;
            }
            // An empty part takes any line, so an oversize line cannot stall.
            if (size.QuadPart == 0 || size.QuadPart + static_cast<LONGLONG>(bytes) <= maxBytes)
                return true;
            CloseFile();
            if (part_ >= kMaxParts) return false;
            ++part_;
        }
    }

    bool OpenPart()
    {
        if (failed_ && GetTickCount() - failedAt_ < kRetryMs) return false;
        std::string path = folder_;
        if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
        path += "VUDAdaza-" + day_;
        if (part_ > 1) path += "." + std::to_string(part_);
        path += ".log";
        for (int attempt = 0; attempt < 2; ++attempt) {
            file_ = CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file_ != INVALID_HANDLE_VALUE) {
                failed_ = false;
                return true;
            }
            if (attempt == 0) CreateFolders(folder_);
        }
        failed_ = true;
        failedAt_ = GetTickCount();
        return false;
    }

    void CloseFile()
    {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }

    std::mutex mutex_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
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

} // namespace

namespace TavroLogFile {

void Append(const std::string& folder, std::uint32_t maxBytes, const std::string& line) noexcept
{
    try {
        File().Append(folder, maxBytes, line);
    } catch (...) {
        // Out of memory for the line: it is lost, the operation goes on.
    }
}

} // namespace TavroLogFile

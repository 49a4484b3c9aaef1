#include "TavroLogParts.h"

namespace {

// A day has at most this many parts; past them the day's log stops rather
// than fill the disk.
constexpr unsigned kMaxParts = 999;
// After a failed open the folder is not tried again for this long, so an
// unwritable folder costs next to nothing per exchange.
constexpr std::uint64_t kRetryMs = 2000;

// Holds the disk's lock for one size check and write.
class Held {
public:
    explicit Held(ITavroLogDisk& disk) : disk_(disk), taken_(disk.Lock()) {}
    ~Held()
    {
        if (taken_) disk_.Unlock();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    bool Taken() const { return taken_; }

private:
    ITavroLogDisk& disk_;
    bool taken_;
};

} // namespace

void TavroLogParts::Append(const std::string& folder, std::uint32_t maxBytes,
                           const std::string& line, const ITavroLogFile::StartLine& startLine)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string day = disk_.Today();
    if (folder != folder_ || day != day_) {
        disk_.Close();
        folder_ = folder;
        day_ = day;
        part_ = 1;
        failedAt_ = 0;
        failed_ = false;
    }
    const std::string text = line + disk_.LineEnd();
    // The lock keeps other processes out from the size check to the end of
    // the write: appends are not atomic between processes everywhere
    // (Wine's are not), and a rotation must see the size that its own write
    // lands on.
    for (unsigned tries = 0; tries <= kMaxParts; ++tries) {
        if (!disk_.IsOpen() && !OpenPart()) return;
        Fit fit = Fit::Broken;
        bool written = false;
        {
            const Held held(disk_);
            if (!held.Taken()) return;
            // The first line of this process in a part says who writes what
            // follows.
            const std::string lines =
                (startLine && announced_ != Path() ? startLine() + disk_.LineEnd() : "") + text;
            fit = Fits(maxBytes, lines.size());
            if (fit == Fit::Yes) written = disk_.Write(lines);
        }
        if (fit == Fit::Full) {
            // Past the last part the day's log stops.
            disk_.Close();
            ++part_;
            continue;
        }
        if (!written) {
            disk_.Close(); // the next line opens it again
            return;
        }
        announced_ = Path();
        return;
    }
}

// Whether the open part has room for `bytes` more (with the lock held:
// another process may have filled it).
TavroLogParts::Fit TavroLogParts::Fits(std::uint32_t maxBytes, std::size_t bytes)
{
    std::uint64_t size = 0;
    if (!disk_.Size(size)) return Fit::Broken;
    // An empty part takes any line, so an oversize line cannot stall.
    if (size != 0 && size + bytes > maxBytes) return Fit::Full;
    return Fit::Yes;
}

std::string TavroLogParts::Path() const
{
    std::string path = folder_;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += disk_.Separator();
    path += "VUDAdaza-" + day_;
    if (part_ > 1) path += "." + std::to_string(part_);
    return path + ".log";
}

bool TavroLogParts::OpenPart()
{
    if (failed_ && disk_.Milliseconds() - failedAt_ < kRetryMs) return false;
    if (part_ > kMaxParts) return false;
    const std::string path = Path();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (disk_.Open(path)) {
            failed_ = false;
            return true;
        }
        if (attempt == 0) disk_.CreateFolders(folder_);
    }
    failed_ = true;
    failedAt_ = disk_.Milliseconds();
    return false;
}

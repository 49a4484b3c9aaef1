/*
 * Puts files, folder entries and whole replacements on disk with fsync. A replacement is written
 * and synchronised under a temporary name, then renamed over the target, and last the folder is
 * synchronised. That order keeps a partly written file from taking the target's name.
 */
#include "DurableFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "UniquePosix.h"

namespace TavroHub {

namespace {

// "/a/b.json" gives "/a", "/b.json" gives "/" and a bare "b.json" gives ".".
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncDescriptor(int fd)
{
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool WriteAll(int fd, const std::string& text)
{
    // write may take fewer bytes than asked: if it takes 4 of 10, the next call starts at offset 4
    // for the other 6.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool SyncFile(const std::string& path)
{
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd && SyncDescriptor(fd.get());
}

bool SyncFolderOf(const std::string& path)
{
    const UniqueFd fd(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && SyncDescriptor(fd.get());
}

bool ReplaceFileDurably(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".new";
    {
        const UniqueFd fd(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640));
        if (!fd) return false;
        if (!WriteAll(fd.get(), text) || !SyncDescriptor(fd.get())) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The new text already stands under `path` here; false now means that the move may not outlast
    // a power cut.
    return SyncFolderOf(path);
}

} // namespace TavroHub

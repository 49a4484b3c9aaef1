/*
 * Does the durable file work through the Windows API: flushing a file by its handle, and replacing
 * one by writing a neighbour and moving it over the target.
 */
#include "DurableFiles.h"

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "UniqueWin32.h"

namespace TavroHub {

// Opened for writing though nothing is written, because FlushFileBuffers needs write access.
// OPEN_EXISTING makes a missing file a failure instead of creating it.
bool SyncFile(const std::string& path)
{
    // The journal's names are UTF-8.
    const UniqueHandle file(CreateFileW(std::filesystem::u8path(path).c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && FlushFileBuffers(file.get());
}

bool SyncFolderOf(const std::string&)
{
    // NTFS journals its folders' entries itself: there is no folder handle
    // to flush.
    return true;
}

bool ReplaceFileDurably(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        out.flush();
        if (!out) return false;
    }
    // The block above has closed the stream by now; Windows refuses to move a file that is still
    // open without delete sharing.
    if (!MoveFileExA(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace TavroHub

#pragma once
// A plain file of the system: open, read, write, position, byte-range
// locks, times, size, type, delete. Synchronous on the calling thread.
#include <Velk/Export.h>
#include <Velk/FileFlags.h>
#include <Velk/SystemObject.h>
#include <Obrin/AnsiString.h>
#include <Obrin/DateTime.h>

namespace Velk {

enum SetFilePointerMethod {
    fpBegin = 0,    // from the start
    fpForward = 1,  // forward from the current position
    fpBackward = 2, // backward from the current position
    fpEnd = 3       // from the end
};

enum FileType {
    ftUnknown = 0, // unrecognised or remote
    ftDisk = 1,
    ftChar = 2, // character device
    ftPipe = 3
};

// Flags of Lock.
enum FileLockFlag : unsigned long {
    flFailImmediately = 0x01, // LOCKFILE_FAIL_IMMEDIATELY
    flExclusive = 0x02        // LOCKFILE_EXCLUSIVE_LOCK; shared otherwise
};

class VELK_API File : public SystemObject {
public:
    File();
    // Raises when the file cannot be opened.
    File(const Obrin::AnsiString& name, FileAccess access, FileShare share, FileCreation creation,
         unsigned long fileFlags);
    virtual ~File();

    // Closes first; the arguments are kept even when the open fails.
    bool Create(const Obrin::AnsiString& name, FileAccess access, FileShare share,
                FileCreation creation, unsigned long fileFlags);
    void Close();
    bool Delete();

    bool FlushBuffers();
    bool SetEndOfFile();
    bool SetPointer(unsigned long long distance, SetFilePointerMethod method);
    // 0 when the position cannot be read.
    unsigned long long GetPointer() const;

    // Both raise when the system reports failure; Read gives 0 at the end.
    unsigned int Write(const void* data, unsigned int size);
    unsigned int Read(void* data, unsigned int size) const;

    bool Lock(unsigned long long offset, unsigned long long length, unsigned long flags);
    bool Unlock(unsigned long long offset, unsigned long long length);

    bool SetCreationTime(const Obrin::DateTime& time);
    bool SetLastAccessTime(const Obrin::DateTime& time);
    bool SetLastWriteTime(const Obrin::DateTime& time);
    Obrin::DateTime GetCreationTime() const;
    Obrin::DateTime GetLastAccessTime() const;
    Obrin::DateTime GetLastWriteTime() const;

    unsigned long long GetSize() const;
    FileType GetType() const;

    // False for directories and missing names.
    static bool FileExists(const Obrin::AnsiString& name);

    // The arguments of the last Create.
    const Obrin::AnsiString& GetFileName() const { return fileName; }
    FileAccess GetAccess() const { return static_cast<FileAccess>(access); }
    FileShare GetShare() const { return static_cast<FileShare>(share); }
    FileCreation GetCreation() const { return static_cast<FileCreation>(creation); }
    unsigned long GetFileFlags() const { return fileFlags; }

private:
    Obrin::AnsiString fileName;
    unsigned char access;
    unsigned char share;
    unsigned char creation;
    unsigned int fileFlags;
};

} // namespace Velk

/*
 * Wraps a Win32 file handle and remembers the name and modes it was opened with. Create closes any
 * earlier file before opening the next, and the remembered name lets Delete work after the handle
 * is gone. Opening, positioning, locking and setting times report failure as false, while
 * transfers and the size and time queries throw.
 */
#include <Velk/File.h>

#include <windows.h>

#include "Check.h"
#include "FileTimes.h"

namespace Velk {

namespace {

const char* NameOrNull(const Obrin::AnsiString& name)
{
    return name.CharPointer();
}

} // namespace

File::File() : SystemObject(InvalidHandleValue()), access(0), share(0), creation(0), fileFlags(0) {}

File::File(const Obrin::AnsiString& name, FileAccess acc, FileShare shr, FileCreation creat,
           unsigned long f)
    : SystemObject(InvalidHandleValue()), access(0), share(0), creation(0), fileFlags(0)
{
    // When this throws, the failed Create has left no open handle behind. The text names the
    // parameters as callers know them.
    Check(Create(name, acc, shr, creat, f), "File::File", "Create(nm, acc, shr, creat, f)");
}

File::~File() {}

bool File::Create(const Obrin::AnsiString& name, FileAccess acc, FileShare shr, FileCreation creat,
                  unsigned long f)
{
    // Must come before SetHandle, which would overwrite the old handle without closing it.
    Close();
    // Recorded before the open is tried, so after a failed Create the object describes the new
    // request and Delete would act on the new name.
    fileName = name;
    access = acc;
    share = shr;
    creation = creat;
    fileFlags = static_cast<unsigned int>(f);
    HANDLE h = ::CreateFileA(NameOrNull(fileName), SystemFileAccess(acc), SystemFileShare(shr), 0,
                             SystemFileCreation(creat), SystemFileFlags(f), 0);
    SetHandle(h);
    return IsValid();
}

void File::Close()
{
    CloseHandle();
}

bool File::Delete()
{
    // An open handle that does not share delete access would make the deletion fail. Close leaves
    // fileName alone, so the name is still there for the next line.
    Close();
    return ::DeleteFileA(NameOrNull(fileName)) != FALSE;
}

bool File::FlushBuffers()
{
    return ::FlushFileBuffers(GetHandle()) != FALSE;
}

// Cuts or extends the file at the current position: SetPointer(100, fpBegin) followed by this call
// makes it 100 bytes long.
bool File::SetEndOfFile()
{
    return ::SetEndOfFile(GetHandle()) != FALSE;
}

// The distance is unsigned and the method gives the direction. A move to before the start of the
// file returns false and leaves the position unchanged.
bool File::SetPointer(unsigned long long distance, SetFilePointerMethod method)
{
    DWORD systemMethod;
    switch (method) {
        case fpBegin: systemMethod = FILE_BEGIN; break;
        case fpForward: systemMethod = FILE_CURRENT; break;
        case fpBackward:
            systemMethod = FILE_CURRENT;
            // For a distance of 10 this gives 2^64 - 10, which the signed cast below reads as -10.
            distance = ~distance + 1; // two's-complement negation
            break;
        case fpEnd: systemMethod = FILE_END; break;
        default: FailThrow("File::SetPointer", "method");
    }
    // The extended call reports failure apart from the position, so a
    // position whose low half is all ones is not taken for a failure.
    LARGE_INTEGER move;
    move.QuadPart = static_cast<LONGLONG>(distance);
    return ::SetFilePointerEx(GetHandle(), move, 0, systemMethod) != FALSE;
}

// A move of zero bytes from the current position reports where the pointer is. A result of 0 is
// either the start of the file or a failed call.
unsigned long long File::GetPointer() const
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER position;
    if (!::SetFilePointerEx(GetHandle(), zero, &position, FILE_CURRENT)) return 0;
    return static_cast<unsigned long long>(position.QuadPart);
}

// Throws on a system error, so the returned count always comes from a successful call.
unsigned int File::Write(const void* data, unsigned int size)
{
    DWORD written = 0;
    Check(::WriteFile(GetHandle(), data, size, &written, 0) != FALSE, "File::Write",
          "::WriteFile(GetHandle(), data, size, &written, 0)");
    return written;
}

// Reading at the end of a file succeeds with 0, which ends a read loop without an exception.
unsigned int File::Read(void* data, unsigned int size) const
{
    DWORD readen = 0;
    Check(::ReadFile(GetHandle(), data, size, &readen, 0) != FALSE, "File::Read",
          "::ReadFile(GetHandle(), data, size, &readen, 0)");
    return readen;
}

// The lock is shared unless flExclusive is given, and without flFailImmediately a synchronous
// handle waits for the range to become free. Unlock has to be given the same offset and length.
bool File::Lock(unsigned long long offset, unsigned long long length, unsigned long flags)
{
    DWORD systemFlags = 0;
    if (flags & flFailImmediately) systemFlags |= LOCKFILE_FAIL_IMMEDIATELY;
    if (flags & flExclusive) systemFlags |= LOCKFILE_EXCLUSIVE_LOCK;
    OVERLAPPED overlapped = {};
    // The system takes the offset in halves: 0x100000002 is passed as Offset 2 and OffsetHigh 1.
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ::LockFileEx(GetHandle(), systemFlags, 0, static_cast<DWORD>(length),
                        static_cast<DWORD>(length >> 32), &overlapped) != FALSE;
}

bool File::Unlock(unsigned long long offset, unsigned long long length)
{
    OVERLAPPED overlapped = {};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ::UnlockFileEx(GetHandle(), 0, static_cast<DWORD>(length),
                          static_cast<DWORD>(length >> 32), &overlapped) != FALSE;
}

// The null arguments leave the other two times unchanged; the two setters below work the same way.
bool File::SetCreationTime(const Obrin::DateTime& time)
{
    FILETIME ft = FileTimeOf(time);
    return ::SetFileTime(GetHandle(), &ft, 0, 0) != FALSE;
}

bool File::SetLastAccessTime(const Obrin::DateTime& time)
{
    FILETIME ft = FileTimeOf(time);
    return ::SetFileTime(GetHandle(), 0, &ft, 0) != FALSE;
}

bool File::SetLastWriteTime(const Obrin::DateTime& time)
{
    FILETIME ft = FileTimeOf(time);
    return ::SetFileTime(GetHandle(), 0, 0, &ft) != FALSE;
}

Obrin::DateTime File::GetCreationTime() const
{
    FILETIME ft;
    Check(::GetFileTime(GetHandle(), &ft, 0, 0) != FALSE, "File::GetCreationTime",
          "::GetFileTime(GetHandle(), &ft, 0, 0)");
    return DateTimeOf(ft);
}

Obrin::DateTime File::GetLastAccessTime() const
{
    FILETIME ft;
    Check(::GetFileTime(GetHandle(), 0, &ft, 0) != FALSE, "File::GetLastAccessTime",
          "::GetFileTime(GetHandle(), 0, &ft, 0)");
    return DateTimeOf(ft);
}

Obrin::DateTime File::GetLastWriteTime() const
{
    FILETIME ft;
    Check(::GetFileTime(GetHandle(), 0, 0, &ft) != FALSE, "File::GetLastWriteTime",
          "::GetFileTime(GetHandle(), 0, 0, &ft)");
    return DateTimeOf(ft);
}

unsigned long long File::GetSize() const
{
    // The extended call, so that a size whose low half is all ones is not
    // taken for the failure value; the failure keeps its published text.
    LARGE_INTEGER size;
    Check(::GetFileSizeEx(GetHandle(), &size) != FALSE, "File::GetSize", "fileSizeLow!=0xFFFFFFFF");
    return static_cast<unsigned long long>(size.QuadPart);
}

// A failed query also ends up as ftUnknown.
FileType File::GetType() const
{
    switch (::GetFileType(GetHandle())) {
        case FILE_TYPE_DISK: return ftDisk;
        case FILE_TYPE_CHAR: return ftChar;
        case FILE_TYPE_PIPE: return ftPipe;
        default: return ftUnknown;
    }
}

bool File::FileExists(const Obrin::AnsiString& name)
{
    // Access 0 asks only for the file's metadata, so a file that another program holds exclusively
    // is still found. Directories give false, because opening one needs a flag that is not passed
    // here.
    HANDLE h = ::CreateFileA(NameOrNull(name), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}

} // namespace Velk

/*
 * Runs a Win32 directory search and keeps the current entry in library types. FindFirst opens the
 * search and fills the data with the first match, FindNext replaces it with the following one, and
 * FindClose ends the search. FindFileData::Assign does the conversion of each system record.
 */
#include <Velk/FindFile.h>

#include <windows.h>

#include <Velk/FileFlags.h>
#include <Velk/SysErrorInfo.h>

#include "FileTimes.h"

namespace Velk {

FindFileData::FindFileData() : attributes(0), sizeHigh(0), sizeLow(0) {}

FindFileData::FindFileData(const FindFileData& other)
    : attributes(other.attributes), creationTime(other.creationTime),
      lastAccessTime(other.lastAccessTime), lastWriteTime(other.lastWriteTime),
      sizeHigh(other.sizeHigh), sizeLow(other.sizeLow), name(other.name)
{}

FindFileData::~FindFileData() {}

FindFileData& FindFileData::operator=(const FindFileData& other)
{
    attributes = other.attributes;
    creationTime = other.creationTime;
    lastAccessTime = other.lastAccessTime;
    lastWriteTime = other.lastWriteTime;
    sizeHigh = other.sizeHigh;
    sizeLow = other.sizeLow;
    name = other.name;
    return *this;
}

// The times take part as well, so two records of the same file differ once it has been written to
// or its access time has moved.
bool FindFileData::operator==(const FindFileData& other) const
{
    return attributes == other.attributes && creationTime == other.creationTime &&
           lastAccessTime == other.lastAccessTime && lastWriteTime == other.lastWriteTime &&
           sizeHigh == other.sizeHigh && sizeLow == other.sizeLow &&
           name.Compare(other.name, 0) == 0;
}

// The pointer must refer to a WIN32_FIND_DATAA; the cast cannot check this.
void FindFileData::Assign(const void* systemFindRecord)
{
    const WIN32_FIND_DATAA& record = *static_cast<const WIN32_FIND_DATAA*>(systemFindRecord);
    // Converted first, so that a time which does not convert leaves the
    // record as it was.
    Obrin::DateTime created = SearchTimeOf(record.ftCreationTime);
    Obrin::DateTime accessed = SearchTimeOf(record.ftLastAccessTime);
    Obrin::DateTime written = SearchTimeOf(record.ftLastWriteTime);
    name = record.cFileName;
    attributes = static_cast<unsigned int>(LibraryFileAttributes(record.dwFileAttributes));
    creationTime = created;
    lastAccessTime = accessed;
    lastWriteTime = written;
    // The size stays split in two halves: high 1 and low 0 stand for 4294967296 bytes.
    sizeHigh = record.nFileSizeHigh;
    sizeLow = record.nFileSizeLow;
}

FindFile::FindFile() : handle(InvalidHandleValue()) {}

FindFile::FindFile(const FindFileData& d) : handle(InvalidHandleValue()), data(d) {}

FindFile::~FindFile()
{
    PreservedError keep;
    FindClose();
}

// An earlier search is closed first. If nothing matches, the data keeps what it held before the
// call.
bool FindFile::FindFirst(const Obrin::AnsiString& pattern)
{
    FindClose();
    WIN32_FIND_DATAA record;
    handle = ::FindFirstFileA(pattern.CharPointer(), &record);
    if (IsValid()) {
        // Covers the conversion, which may raise and catch exceptions on the way, between the
        // search call and the return to the caller.
        PreservedError keep;
        data.Assign(&record);
    }
    return IsValid();
}

// The given record serves as the starting content: it remains if the search finds nothing and is
// overwritten by the first match.
bool FindFile::FindFirst(const Obrin::AnsiString& pattern, const FindFileData& d)
{
    data = d;
    return FindFirst(pattern);
}

bool FindFile::FindNext()
{
    WIN32_FIND_DATAA record;
    // False means the end of the matches or an error; GetLastError() gives ERROR_NO_MORE_FILES for
    // the former. The last record is kept, and the search stays open until FindClose().
    if (!::FindNextFileA(handle, &record)) return false;
    data.Assign(&record);
    return true;
}

void FindFile::FindClose()
{
    if (IsValid()) {
        ::FindClose(handle);
        // Resetting the handle makes a repeated call harmless, for instance an explicit
        // FindClose() followed by the destructor.
        handle = InvalidHandleValue();
    }
}

bool FindFile::IsValid() const
{
    return handle != InvalidHandleValue();
}

} // namespace Velk

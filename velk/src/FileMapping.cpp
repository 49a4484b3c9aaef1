/*
 * Wraps Win32 file mappings and the views of them. A FileMapping is created over an open File or
 * over the paging file, or opened by name, and a FileView then maps a range of it into memory. The
 * creating paths meet in CreateOn, which replaces the mapping held before and records the new
 * settings. A view takes the mapping's handle only while it is being created, so the mapping must
 * be valid at that moment.
 */
#include <Velk/FileMapping.h>

#include <windows.h>

#include "Check.h"

namespace Velk {

namespace {

struct BitMap {
    unsigned long libraryBit;
    unsigned long systemValue;
};

const BitMap protectionTable[] = {
    {fmpReadOnly, PAGE_READONLY}, {fmpReadWrite, PAGE_READWRITE}, {fmpWriteCopy, PAGE_WRITECOPY},
    {fmpCommit, SEC_COMMIT},      {fmpImage, SEC_IMAGE},          {fmpNoCache, SEC_NOCACHE},
    {fmpReserve, SEC_RESERVE},
};

// The section bits can arrive through the protection word or through the flag word; both tables
// lead to the same SEC_ values, so giving one in both places does no harm.
const BitMap flagTable[] = {
    {fmfCommit, SEC_COMMIT},
    {fmfImage, SEC_IMAGE},
    {fmfNoCache, SEC_NOCACHE},
    {fmfReserve, SEC_RESERVE},
};

// Rights for opening an existing mapping: the page protection bits are not
// access rights, so each protection asks for the rights a view of that
// kind needs.
unsigned long OpenAccess(unsigned long prot)
{
    unsigned long access = 0;
    if (prot & fmpReadOnly) access |= FILE_MAP_READ;
    if (prot & fmpReadWrite) access |= FILE_MAP_READ | FILE_MAP_WRITE;
    if (prot & fmpWriteCopy) access |= FILE_MAP_READ | FILE_MAP_COPY;
    // A word with section bits alone, such as fmpCommit, names no kind of view; it falls back to
    // read access.
    if (!access) access = FILE_MAP_READ;
    return access;
}

// CreateFileMappingA takes a null pointer as the request for an unnamed mapping.
const char* NameOrNull(const Obrin::AnsiString& name)
{
    return name.IsEmpty() ? 0 : name.CharPointer();
}

} // namespace

// Merges both words into the single argument that CreateFileMappingA expects: fmpReadWrite with
// fmfReserve gives PAGE_READWRITE | SEC_RESERVE.
unsigned long FileMapping::SystemProtection(unsigned long prot, unsigned long flag)
{
    unsigned long result = 0;
    for (const BitMap& entry : protectionTable)
        if (prot & entry.libraryBit) result |= entry.systemValue;
    for (const BitMap& entry : flagTable)
        if (flag & entry.libraryBit) result |= entry.systemValue;
    return result;
}

FileMapping::FileMapping() : SystemObject(NullHandle()), protection(0), flag(0) {}

FileMapping::FileMapping(File& file, unsigned long long maxSize, FileMappingProtection prot,
                         FileMappingFlag f, const Obrin::AnsiString& nm)
    : SystemObject(NullHandle()), protection(0), flag(0)
{
    Check(Create(file, maxSize, prot, f, nm), "FileMapping::FileMapping",
          "Create(file, maxSize, prot, f, nm)");
}

FileMapping::~FileMapping() {}

// The old mapping is closed first, so a failure leaves the object without one but with the new
// settings recorded. If the name already belongs to a mapping, the system returns that one with
// its existing size, and this still counts as success.
bool FileMapping::CreateOn(Handle fileHandle, unsigned long long maxSize,
                           FileMappingProtection prot, FileMappingFlag f,
                           const Obrin::AnsiString& nm)
{
    Close();
    protection = prot;
    flag = f;
    mappingName = nm;
    // The 64-bit size travels as two halves: 0x180000000 becomes high 1 and low 0x80000000. For a
    // file, size 0 means its current length.
    SetHandle(::CreateFileMappingA(fileHandle, 0, SystemProtection(prot, f),
                                   static_cast<DWORD>(maxSize >> 32), static_cast<DWORD>(maxSize),
                                   NameOrNull(mappingName)));
    return IsValid();
}

bool FileMapping::Create(File& file, unsigned long long maxSize, FileMappingProtection prot,
                         FileMappingFlag f, const Obrin::AnsiString& nm)
{
    // A closed file holds the invalid handle value, which the system takes
    // for the paging file: the caller would get memory instead of the file
    // and every write through a view of it would be lost without a word.
    if (!file.IsValid()) {
        // Leaves the same state as a failed CreateOn. The error code is set after Close(), so that
        // closing the old handle cannot overwrite it.
        Close();
        protection = prot;
        flag = f;
        mappingName = nm;
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return CreateOn(file.GetHandle(), maxSize, prot, f, nm);
}

bool FileMapping::Create(unsigned long long maxSize, FileMappingProtection prot, FileMappingFlag f,
                         const Obrin::AnsiString& nm)
{
    return CreateOn(INVALID_HANDLE_VALUE, maxSize, prot, f, nm);
}

// The flag is recorded but not sent to the system, since the section attributes were fixed when
// the mapping was created. The name is passed as it is, because there is no unnamed mapping to
// open.
bool FileMapping::Open(const Obrin::AnsiString& nm, FileMappingProtection prot, FileMappingFlag f,
                       bool inheritHandle)
{
    Close();
    protection = prot;
    flag = f;
    mappingName = nm;
    SetHandle(::OpenFileMappingA(OpenAccess(prot), inheritHandle ? TRUE : FALSE,
                                 mappingName.CharPointer()));
    return IsValid();
}

void FileMapping::Close()
{
    CloseHandle();
}

FileView::FileView() : address(0), viewAccess(0) {}

FileView::FileView(FileMapping& mapping, unsigned long long offset, unsigned long size,
                   FileViewAccess acc)
    : address(0), viewAccess(0)
{
    Check(Create(mapping, offset, size, acc), "FileView::FileView",
          "Create(mapping, offset, size, acc)");
}

FileView::~FileView()
{
    // Declared ahead of Close() so that its scope still covers the unmapping.
    PreservedError keep;
    Close();
}

bool FileView::Create(FileMapping& mapping, unsigned long long offset, unsigned long size,
                      FileViewAccess acc)
{
    // If the old view cannot be unmapped, it stays in place with its address and access unchanged.
    if (!Close()) return false;
    viewAccess = acc;
    // FILE_MAP_WRITE also allows reading. A value other than the two named ones gives a
    // copy-on-write view.
    DWORD systemAccess = acc == fvaReadWrite  ? FILE_MAP_WRITE
                         : acc == fvaReadOnly ? FILE_MAP_READ
                                              : FILE_MAP_COPY;
    // The offset must be a multiple of the system's allocation granularity, or the call fails.
    // Size 0 maps from the offset to the end of the mapping.
    address = ::MapViewOfFile(mapping.GetHandle(), systemAccess, static_cast<DWORD>(offset >> 32),
                              static_cast<DWORD>(offset), size);
    return address != 0;
}

bool FileView::Flush(unsigned long size)
{
    // Size 0 flushes from the start of the view to the end of the mapping.
    return ::FlushViewOfFile(address, size) != FALSE;
}

bool FileView::Close()
{
    if (!address) return true;
    if (!::UnmapViewOfFile(address)) return false;
    // Cleared only after the unmapping succeeded, so that a failed Close() can be tried again; a
    // second call after success returns true at once.
    address = 0;
    return true;
}

} // namespace Velk

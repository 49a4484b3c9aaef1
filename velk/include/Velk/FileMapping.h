#pragma once
// Shared memory over a file or the paging file, and views of it.
#include <Velk/Export.h>
#include <Velk/File.h>
#include <Velk/Object.h>
#include <Velk/SystemObject.h>
#include <Obrin/AnsiString.h>

namespace Velk {

// Bits of the protection argument.
enum FileMappingProtection : unsigned char {
    fmpReadOnly = 0x01,  // PAGE_READONLY
    fmpReadWrite = 0x02, // PAGE_READWRITE
    fmpWriteCopy = 0x04, // PAGE_WRITECOPY
    fmpCommit = 0x08,    // SEC_COMMIT
    fmpImage = 0x10,     // SEC_IMAGE
    fmpNoCache = 0x20,   // SEC_NOCACHE
    fmpReserve = 0x40    // SEC_RESERVE
};

// Section bits, joined with the protection.
enum FileMappingFlag : unsigned char {
    fmfNone = 0x00,
    fmfCommit = 0x01,  // SEC_COMMIT
    fmfImage = 0x02,   // SEC_IMAGE
    fmfNoCache = 0x04, // SEC_NOCACHE
    fmfReserve = 0x08  // SEC_RESERVE
};

enum FileViewAccess : unsigned char {
    fvaReadWrite = 0, // FILE_MAP_WRITE
    fvaReadOnly = 1,  // FILE_MAP_READ
    fvaCopy = 2       // FILE_MAP_COPY (any other value too)
};

class VELK_API FileMapping : public SystemObject {
public:
    FileMapping();
    // Raises when the mapping cannot be created.
    FileMapping(File& file, unsigned long long maxSize, FileMappingProtection prot,
                FileMappingFlag flag, const Obrin::AnsiString& name);
    virtual ~FileMapping();

    // maxSize 0 means the size of the file; an empty name makes an
    // unnamed mapping. A closed file is refused (ERROR_INVALID_HANDLE)
    // rather than taken for the paging file.
    bool Create(File& file, unsigned long long maxSize, FileMappingProtection prot,
                FileMappingFlag flag, const Obrin::AnsiString& name);
    // The same on the system paging file.
    bool Create(unsigned long long maxSize, FileMappingProtection prot, FileMappingFlag flag,
                const Obrin::AnsiString& name);
    bool Open(const Obrin::AnsiString& name, FileMappingProtection prot, FileMappingFlag flag,
              bool inheritHandle);
    void Close();

    const Obrin::AnsiString& GetMappingName() const { return mappingName; }
    FileMappingProtection GetProtection() const
    {
        return static_cast<FileMappingProtection>(protection);
    }
    FileMappingFlag GetFlag() const { return static_cast<FileMappingFlag>(flag); }

    // The protection argument of the system call for prot and flag.
    static unsigned long SystemProtection(unsigned long prot, unsigned long flag);

private:
    bool CreateOn(Handle fileHandle, unsigned long long maxSize, FileMappingProtection prot,
                  FileMappingFlag flag, const Obrin::AnsiString& name);

    Obrin::AnsiString mappingName;
    unsigned char protection;
    unsigned char flag;
};

class VELK_API FileView : public Object {
public:
    FileView();
    // Raises when the view cannot be mapped.
    FileView(FileMapping& mapping, unsigned long long offset, unsigned long size,
             FileViewAccess access);
    virtual ~FileView();

    // size 0 maps to the end of the mapping.
    bool Create(FileMapping& mapping, unsigned long long offset, unsigned long size,
                FileViewAccess access);
    // size 0 writes back the whole view.
    bool Flush(unsigned long size);
    // True when nothing is mapped.
    bool Close();

    void* GetAddress() const { return address; }
    FileViewAccess GetAccess() const { return static_cast<FileViewAccess>(viewAccess); }

private:
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    void* address;
    unsigned char viewAccess;
};

} // namespace Velk

#pragma once
// Directory search: one result record and the search that fills it.
#include <Velk/Export.h>
#include <Velk/Handle.h>
#include <Obrin/AnsiString.h>
#include <Obrin/DateTime.h>

namespace Velk {

class VELK_API FindFileData {
public:
    FindFileData();
    FindFileData(const FindFileData& other);
    ~FindFileData();
    FindFileData& operator=(const FindFileData& other);

    // Names compare with regard to case.
    bool operator==(const FindFileData& other) const;
    bool operator!=(const FindFileData& other) const { return !(*this == other); }

    // Library attribute bits (0x02 compressed ... 0x80 directory); never 0x01.
    unsigned long GetAttributes() const { return attributes; }
    const Obrin::DateTime& GetCreationTime() const { return creationTime; }
    const Obrin::DateTime& GetLastAccessTime() const { return lastAccessTime; }
    const Obrin::DateTime& GetLastWriteTime() const { return lastWriteTime; }
    unsigned long GetSizeHigh() const { return sizeHigh; }
    unsigned long GetSizeLow() const { return sizeLow; }
    unsigned long long GetSize() const
    {
        return (static_cast<unsigned long long>(sizeHigh) << 32) | sizeLow;
    }
    const Obrin::AnsiString& GetName() const { return name; }
    bool IsDirectory() const { return (attributes & 0x80) != 0; }

    // From the system's find record (WIN32_FIND_DATAA).
    void Assign(const void* systemFindRecord);

private:
    unsigned int attributes;
    Obrin::DateTime creationTime;
    Obrin::DateTime lastAccessTime;
    Obrin::DateTime lastWriteTime;
    unsigned int sizeHigh;
    unsigned int sizeLow;
    Obrin::AnsiString name;
};

class VELK_API FindFile {
public:
    FindFile();
    explicit FindFile(const FindFileData& data);
    ~FindFile();

    // A path whose last part may hold * and ?.
    bool FindFirst(const Obrin::AnsiString& pattern);
    bool FindFirst(const Obrin::AnsiString& pattern, const FindFileData& data);
    // False when no match is left; the data stays as it was.
    bool FindNext();
    void FindClose();
    bool IsValid() const;

    const FindFileData& GetData() const { return data; }

private:
    FindFile(const FindFile&) = delete;
    FindFile& operator=(const FindFile&) = delete;

    Handle handle;
    FindFileData data;
};

} // namespace Velk

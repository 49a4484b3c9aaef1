#pragma once
// A path as a list of its components split at backslashes, and whether it
// ends with one. Nothing here touches the file system. A leading or
// doubled backslash carries no component, so rooted and network paths do
// not come back unchanged from splitting and joining.
#include <Velk/Export.h>
#include <Obrin/AnsiString.h>
#include <Obrin/Unbounded.h>

namespace Velk {

class VELK_API PathName {
public:
    typedef Obrin::Unbounded<Obrin::AnsiString, Obrin::Unmanaged> Items;

    explicit PathName(const Obrin::AnsiString& path = Obrin::EmptyCharString);
    PathName(const PathName& other);
    ~PathName();

    PathName& operator=(const PathName& other);
    PathName& operator=(const Obrin::AnsiString& path);
    PathName& operator=(const char* path);

    // Null: only the components are removed.
    void RetrieveItems(const char* text);

    // Components equal with regard to case; the trailing delimiter is not
    // compared.
    bool operator==(const PathName& other) const;
    bool operator!=(const PathName& other) const { return !(*this == other); }

    operator Obrin::AnsiString() const { return GetPathName(); }
    explicit operator bool() const { return !IsEmpty(); }
    bool operator!() const { return IsEmpty(); }

    void AddItem(const Obrin::AnsiString& item);
    // Before an existing component; the end cannot be reached this way.
    void InsertItem(const Obrin::AnsiString& item, unsigned long before);
    void RemoveItem(unsigned long index);
    void Clear();
    void AddTrailingDelimiter() { trailingDelimiter = true; }
    void RemoveTrailingDelimiter() { trailingDelimiter = false; }

    const Obrin::AnsiString& GetItem(unsigned long index) const;
    const Obrin::AnsiString& GetFirstItem() const;
    const Obrin::AnsiString& GetLastItem() const;

    // False, with `out` unchanged, for an empty path or a directory.
    bool GetFileName(Obrin::AnsiString& out, bool withExtension) const;
    bool GetFileExt(Obrin::AnsiString& out) const;
    bool HasTrailingDelimiter() const { return trailingDelimiter; }
    bool HasExtention() const;
    unsigned long NumItems() const { return items.Length(); }
    bool IsEmpty() const { return items.Length() == 0; }

    unsigned long GetPathName(Obrin::AnsiString& out) const;
    Obrin::AnsiString GetPathName() const;

private:
    Items items;
    bool trailingDelimiter;
};

} // namespace Velk

/*
 * Loads a file's version resource into a buffer the object owns and looks up its strings in one
 * language. The constructor loads through GetVersionInfo, and each getter hands a standard string
 * name to QueryValue. Without a loaded buffer lookups return false.
 */
#include <windows.h>
#include <Velk/VersionInfo.h>
#include <Velk/SysErrorInfo.h>
#include "OsCheck.h"

namespace Velk {

VersionInfo::VersionInfo(const Obrin::AnsiString& fileName, LanguageId language)
    : buffer(nullptr), language(language)
{
    VELK_CHECK("VersionInfo::VersionInfo", "GetVersionInfo(fileName)", GetVersionInfo(fileName));
}

VersionInfo::~VersionInfo()
{
    Clear();
}

bool VersionInfo::GetVersionInfo(const Obrin::AnsiString& fileName)
{
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeA(fileName.CharPointer(), &handle);
    Clear();
    // Size 0 with no error code counts as success; buffer then stays null.
    if (!size) return ::GetLastError() == 0;
    buffer = new char[size];
    if (!::GetFileVersionInfoA(fileName.CharPointer(), 0, size, buffer)) {
        // Nothing half-read is kept.
        PreservedError keep;
        // keep puts the load's error code back on leaving, whatever freeing the memory did to it.
        Clear();
        return false;
    }
    return true;
}

void VersionInfo::Clear()
{
    delete[] static_cast<char*>(buffer);
    // Reset so that a second Clear, such as the destructor's, deletes nothing.
    buffer = nullptr;
}

bool VersionInfo::QueryValue(const Obrin::AnsiString& name, Obrin::AnsiString& value) const
{
    value.Clear();
    if (!buffer) return false;
    // Language in the high word, code page in the low one: 0x0409 and 1252 (0x04E4) make
    // 0x040904E4. Padding to eight digits keeps the leading zero, and only a string block with
    // exactly this pair is found.
    unsigned long table = (language.GetId() << 16) | ::GetACP();
    Obrin::AnsiString path("\\StringFileInfo\\");
    path += Obrin::AnsiString::ToString(table, 16, 8);
    path += '\\';
    path += name;
    void* text = nullptr;
    UINT len = 0;
    // text points into buffer, so it is not freed here.
    if (!::VerQueryValueA(buffer, path.CharPointer(), &text, &len) || !text) return false;
    // len counts characters, the NUL included when present.
    value = len ? Obrin::AnsiString(static_cast<const char*>(text), len) : Obrin::AnsiString();
    return true;
}

bool VersionInfo::GetDescription(Obrin::AnsiString& v) const
{
    return QueryValue("FileDescription", v);
}
bool VersionInfo::GetVersion(Obrin::AnsiString& v) const
{
    return QueryValue("FileVersion", v);
}
bool VersionInfo::GetInternalName(Obrin::AnsiString& v) const
{
    return QueryValue("InternalName", v);
}
bool VersionInfo::GetLegalCopyright(Obrin::AnsiString& v) const
{
    return QueryValue("LegalCopyright", v);
}
bool VersionInfo::GetLegalTrademarks(Obrin::AnsiString& v) const
{
    return QueryValue("LegalTrademarks", v);
}
bool VersionInfo::GetOriginalFilename(Obrin::AnsiString& v) const
{
    return QueryValue("OriginalFilename", v);
}
bool VersionInfo::GetProductName(Obrin::AnsiString& v) const
{
    return QueryValue("ProductName", v);
}
bool VersionInfo::GetProductVersion(Obrin::AnsiString& v) const
{
    return QueryValue("ProductVersion", v);
}

} // namespace Velk

/*
 * Wraps process and machine services: error mode, directories, version, languages and printers.
 * Flags pass between the library's numbering and the Win32 one through BitPair tables. Printer
 * queries share EnumPrinters5, which fetches the raw entries, and Fill, which converts them one at
 * a time. A false result generally leaves the reason in the system's last error.
 */
#include <windows.h>
#include <winspool.h>
#include <vector>
#include <Velk/System.h>
#include "OsCheck.h"

namespace Velk {

namespace {

struct BitPair {
    unsigned long ours;
    unsigned long system;
};

// A flag without a row here is dropped silently in both directions, so a new flag needs its own
// row.
const BitPair errorModeBits[] = {
    {semFailCriticalErrors, SEM_FAILCRITICALERRORS},
    {semNoAlignmentFaultExcept, SEM_NOALIGNMENTFAULTEXCEPT},
    {semNoGPFaultErrorBox, SEM_NOGPFAULTERRORBOX},
    {semNoOpenFileErrorBox, SEM_NOOPENFILEERRORBOX},
};

const BitPair printerBits[] = {
    {paQueued, PRINTER_ATTRIBUTE_QUEUED},
    {paDirect, PRINTER_ATTRIBUTE_DIRECT},
    {paDefault, PRINTER_ATTRIBUTE_DEFAULT},
    {paShared, PRINTER_ATTRIBUTE_SHARED},
    {paWorkOffline, PRINTER_ATTRIBUTE_WORK_OFFLINE},
};

template <size_t N>
unsigned long ToSystem(const BitPair (&table)[N], unsigned long ours)
{
    unsigned long r = 0;
    for (const BitPair& b : table)
        if (ours & b.ours) r |= b.system;
    return r;
}

// The reverse of ToSystem. PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_LOCAL gives just paShared,
// since the second has no row.
template <size_t N>
unsigned long FromSystem(const BitPair (&table)[N], unsigned long system)
{
    unsigned long r = 0;
    for (const BitPair& b : table)
        if (system & b.system) r |= b.ours;
    return r;
}

// The spooler's level-5 enumeration: sizes first, then the entries. An
// empty list reports success with no bytes needed.
bool EnumPrinters5(DWORD flags, std::vector<BYTE>& buf, DWORD& count)
{
    count = 0;
    DWORD needed = 0;
    DWORD returned = 0;
    if (::EnumPrintersA(flags, nullptr, 5, nullptr, 0, &needed, &returned)) return true;
    // Too small a buffer is the expected answer to the sizing call; other errors are real
    // failures.
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || !needed) return false;
    // needed covers the entries and the strings they point to, which lie in the same block, so buf
    // must live as long as the entries are read.
    buf.assign(needed, 0);
    // If the list has grown since the sizing call, this one fails and count stays 0.
    if (!::EnumPrintersA(flags, nullptr, 5, buf.data(), needed, &needed, &returned)) return false;
    count = returned;
    return true;
}

void Fill(PrinterInfo& out, const PRINTER_INFO_5A& in)
{
    out.printerName = in.pPrinterName ? in.pPrinterName : "";
    out.portName = in.pPortName ? in.pPortName : "";
    out.attributes = PrinterAttributesFromSystem(in.Attributes);
}

LanguageId LangIdOfLocale(LCID locale)
{
    // LOCALE_ILANGUAGE gives at most four hex digits and a NUL. "0407" becomes 0x0407: primary
    // language 0x07, and 0x0407 >> 10 = 1 as the sublanguage.
    char buf[6];
    if (!::GetLocaleInfoA(locale, LOCALE_ILANGUAGE, buf, sizeof(buf))) return NeutralLanguage;
    unsigned long id = static_cast<unsigned long>(Obrin::AnsiString(buf).ToHexInt());
    return LanguageId(static_cast<PrimaryLanguage>(id & 0xFF),
                      static_cast<SubLanguage>((id >> 10) & 0x3F));
}

} // namespace

unsigned long PrinterAttributesFromSystem(unsigned long systemAttributes)
{
    return FromSystem(printerBits, systemAttributes);
}

// The result tells whether one of the four flags was set before the call, not whether the call
// worked: starting from mode 0 it is false.
bool System::SetErrorMode(SystemErrorMode mode)
{
    UINT before = ::SetErrorMode(static_cast<UINT>(ToSystem(errorModeBits, mode)));
    return (before & (SEM_FAILCRITICALERRORS | SEM_NOALIGNMENTFAULTEXCEPT | SEM_NOGPFAULTERRORBOX |
                      SEM_NOOPENFILEERRORBOX)) != 0;
}

SystemErrorMode System::GetErrorMode()
{
    // The system call returns the previous mode, so the mode is read by setting 0; the second call
    // puts it back.
    UINT mode = ::SetErrorMode(0);
    ::SetErrorMode(mode);
    return static_cast<SystemErrorMode>(FromSystem(errorModeBits, mode));
}

bool System::SetCurrentDirectoryA(const Obrin::AnsiString& dir)
{
    return ::SetCurrentDirectoryA(dir.CharPointer()) != FALSE;
}

bool System::GetTempPathA(Obrin::AnsiString& path)
{
    char buf[MAX_PATH];
    DWORD n = ::GetTempPathA(MAX_PATH, buf);
    // On success n excludes the NUL. A path that does not fit returns the size it needs, and buf
    // then holds no usable text.
    if (!n || n >= MAX_PATH) return false;
    path = Obrin::AnsiString(buf, n);
    return true;
}

Obrin::AnsiString System::GetTempPathA()
{
    Obrin::AnsiString path;
    VELK_CHECK("System::GetTempPathA", "GetTempPath(path)", GetTempPathA(path));
    return path;
}

bool System::BuildTempFileName(const Obrin::AnsiString& prefix, unsigned long unique,
                               Obrin::AnsiString& fileName, const Obrin::AnsiString& directory)
{
    // With unique 0 the system picks a number and creates the file; otherwise it only builds the
    // name, and no file is made or looked for.
    char buf[MAX_PATH];
    // The system takes at most three characters of the prefix itself.
    if (!::GetTempFileNameA(directory.CharPointer(), prefix.CharPointer(),
                            static_cast<UINT>(unique), buf))
        return false;
    fileName = buf;
    return true;
}

bool System::GetOSVersion(OSVersionInfo& info)
{
    OSVERSIONINFOA v;
    ZeroMemory(&v, sizeof(v));
    // The system uses this size to recognise the structure and refuses the call without it.
    v.dwOSVersionInfoSize = sizeof(v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!::GetVersionExA(&v)) return false;
#pragma GCC diagnostic pop
    info.majorVersion = v.dwMajorVersion;
    info.minorVersion = v.dwMinorVersion;
    info.buildNumber = v.dwBuildNumber;
    info.platformId = v.dwPlatformId;
    return true;
}

unsigned long System::GetActiveCodePage()
{
    return ::GetACP();
}

LanguageId System::GetUserLangId()
{
    return LangIdOfLocale(LOCALE_USER_DEFAULT);
}

LanguageId System::GetSystemLangId()
{
    return LangIdOfLocale(LOCALE_SYSTEM_DEFAULT);
}

// Milliseconds since start-up in 32 bits, wrapping after about 49.7 days. Unsigned subtraction
// survives the wrap: 0x10 - 0xFFFFFFF0 = 0x20, or 32 ms.
unsigned long System::GetTickCount()
{
    return ::GetTickCount();
}

// 0 stands both for no local printers and for a failed enumeration.
unsigned long System::NumberOfPrinters()
{
    std::vector<BYTE> buf;
    DWORD count = 0;
    if (!EnumPrinters5(PRINTER_ENUM_LOCAL, buf, count)) return 0;
    return count;
}

// info must have room for every local printer, as no capacity is passed in.
bool System::GetPrintersInfo(PrinterInfo* info)
{
    VELK_CHECK("System::GetPrintersInfo", "info", info);
    std::vector<BYTE> buf;
    DWORD count = 0;
    if (!EnumPrinters5(PRINTER_ENUM_LOCAL, buf, count)) return false;
    const PRINTER_INFO_5A* entries = reinterpret_cast<const PRINTER_INFO_5A*>(buf.data());
    for (DWORD i = 0; i < count; ++i) Fill(info[i], entries[i]);
    return true;
}

bool System::GetPrintersInfo(PrinterInfo* info, unsigned long capacity, unsigned long& filled)
{
    // A null array is accepted when capacity is 0.
    VELK_CHECK("System::GetPrintersInfo", "info", info || !capacity);
    filled = 0;
    std::vector<BYTE> buf;
    DWORD count = 0;
    if (!EnumPrinters5(PRINTER_ENUM_LOCAL, buf, count)) return false;
    // All or nothing: with 3 printers and a capacity of 2, no entry is written and filled stays 0.
    if (count > capacity) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    const PRINTER_INFO_5A* entries = reinterpret_cast<const PRINTER_INFO_5A*>(buf.data());
    for (DWORD i = 0; i < count; ++i) Fill(info[i], entries[i]);
    filled = count;
    return true;
}

bool System::GetDefaultPrinterInfo(PrinterInfo& info)
{
    std::vector<BYTE> buf;
    DWORD count = 0;
    if (!EnumPrinters5(PRINTER_ENUM_DEFAULT, buf, count)) return false;
    if (count != 1) {
        // An empty list is a success for EnumPrinters5, so the error code has to be supplied here.
        if (!count) ::SetLastError(ERROR_INVALID_PRINTER_NAME);
        return false;
    }
    Fill(info, *reinterpret_cast<const PRINTER_INFO_5A*>(buf.data()));
    return true;
}

} // namespace Velk

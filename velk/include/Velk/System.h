#pragma once
// Process-independent queries and settings.
#include <Velk/Export.h>
#include <Velk/LanguageId.h>
#include <Obrin/AnsiString.h>

namespace Velk {

enum PrinterAttribute : unsigned long {
    paQueued = 0x01,
    paDirect = 0x02,
    paDefault = 0x04,
    paShared = 0x08,
    paWorkOffline = 0x10
};

struct VELK_API PrinterInfo {
    Obrin::AnsiString printerName;
    Obrin::AnsiString portName;
    unsigned long attributes;
    PrinterInfo() : attributes(0) {}
};

struct OSVersionInfo {
    unsigned long majorVersion;
    unsigned long minorVersion;
    unsigned long buildNumber;
    unsigned long platformId;
};

enum SystemErrorMode : unsigned long {
    semFailCriticalErrors = 0x1,
    semNoAlignmentFaultExcept = 0x2,
    semNoGPFaultErrorBox = 0x4,
    semNoOpenFileErrorBox = 0x8
};

// Translation of the spooler's attribute bits, exported for its table.
VELK_API unsigned long PrinterAttributesFromSystem(unsigned long systemAttributes);

class VELK_API System {
public:
    static bool SetErrorMode(SystemErrorMode mode);
    static SystemErrorMode GetErrorMode();
    static bool SetCurrentDirectoryA(const Obrin::AnsiString& dir);
    static bool GetTempPathA(Obrin::AnsiString& path);
    static Obrin::AnsiString GetTempPathA();
    static bool BuildTempFileName(const Obrin::AnsiString& prefix, unsigned long unique,
                                  Obrin::AnsiString& fileName, const Obrin::AnsiString& directory);
    static bool GetOSVersion(OSVersionInfo& info);
    static unsigned long GetActiveCodePage();
    static LanguageId GetUserLangId();
    static LanguageId GetSystemLangId();
    static unsigned long GetTickCount();
    static unsigned long NumberOfPrinters();
    // Fills NumberOfPrinters() entries: a printer added since that call
    // would land past the caller's array, so prefer the bounded form, which
    // fails with ERROR_INSUFFICIENT_BUFFER when more entries exist.
    static bool GetPrintersInfo(PrinterInfo* info);
    static bool GetPrintersInfo(PrinterInfo* info, unsigned long capacity, unsigned long& filled);
    static bool GetDefaultPrinterInfo(PrinterInfo& info);
};

} // namespace Velk

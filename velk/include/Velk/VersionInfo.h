#pragma once
// The version resource of a module file and its standard string entries
// for one language, in the table of the machine's active ANSI code page.
#include <Velk/Export.h>
#include <Velk/Object.h>
#include <Velk/LanguageId.h>
#include <Obrin/AnsiString.h>

namespace Velk {

class VELK_API VersionInfo : public Object {
public:
    VersionInfo(const Obrin::AnsiString& fileName, LanguageId language);
    virtual ~VersionInfo();

    bool GetVersionInfo(const Obrin::AnsiString& fileName);
    void Clear();
    bool QueryValue(const Obrin::AnsiString& name, Obrin::AnsiString& value) const;
    bool GetDescription(Obrin::AnsiString& value) const;
    bool GetVersion(Obrin::AnsiString& value) const;
    bool GetInternalName(Obrin::AnsiString& value) const;
    bool GetLegalCopyright(Obrin::AnsiString& value) const;
    bool GetLegalTrademarks(Obrin::AnsiString& value) const;
    bool GetOriginalFilename(Obrin::AnsiString& value) const;
    bool GetProductName(Obrin::AnsiString& value) const;
    bool GetProductVersion(Obrin::AnsiString& value) const;

private:
    VersionInfo(const VersionInfo&) = delete;
    VersionInfo& operator=(const VersionInfo&) = delete;

    void* buffer;
    LanguageId language;
};

} // namespace Velk

/*
 * Converts text between UTF-8 strings, wide strings and BSTRs, and reads error details and
 * counters out of the printer object. Both BSTR helpers go through the wide helpers, so the code
 * page is named in two places alone.
 */
#include "PrinterText.h"

#include <windows.h>

#include "CodePageText.h"

namespace TavroHub {

std::wstring Utf8Wide(const std::string& utf8)
{
    return Tavro::WideOfCodePage(utf8, CP_UTF8);
}

std::string WideUtf8(const std::wstring& wide)
{
    return Tavro::CodePageOfWide(wide, CP_UTF8);
}

UniqueBstr Utf8Bstr(const std::string& utf8)
{
    const std::wstring wide = Utf8Wide(utf8);
    return UniqueBstr::FromWide(wide.c_str(), static_cast<UINT>(wide.size()));
}

std::string BstrUtf8(BSTR value)
{
    // A null BSTR gives an empty string. The length comes from the BSTR itself, not from a search
    // for a terminator.
    return value ? WideUtf8(std::wstring(value, SysStringLen(value))) : std::string();
}

PrinterFailure LastFailure(TFiscalPrinterImpl& printer)
{
    PrinterFailure failure;
    printer.get_ErrorCode(&failure.code);
    UniqueBstr message;
    printer.get_ErrorMessage(message.put());
    failure.message = BstrUtf8(message.get());
    return failure;
}

bool IsLineFault(long errorCode)
{
    switch (errorCode) {
        case Tavro::eTavroUnexpected:
        case Tavro::eTavroNotConnected:
        case Tavro::eTavroPortOpenError:
        case Tavro::eTavroProtocol:
        case Tavro::eTavroBusy:
        case Tavro::eTavroNoAnswer: return true;
        default: return false;
    }
}

bool ReadCounter(TFiscalPrinterImpl& printer,
                 HRESULT (STDMETHODCALLTYPE TFiscalPrinterImpl::*getter)(BSTR*), std::string& value)
{
    UniqueBstr text;
    // Any result other than S_OK, S_FALSE included, counts as no answer and leaves value
    // untouched.
    if ((printer.*getter)(text.put()) != S_OK) return false;
    value = BstrUtf8(text.get());
    return true;
}

} // namespace TavroHub

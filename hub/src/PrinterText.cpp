#include "PrinterText.h"

#include <windows.h>

namespace TavroHub {

std::wstring Utf8Wide(const std::string& utf8)
{
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], size);
    return wide;
}

std::string WideUtf8(const std::wstring& wide)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], size,
                            nullptr, nullptr);
    return utf8;
}

std::string CodePageUtf8(const std::string& text, unsigned codePage)
{
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return WideUtf8(wide);
}

UniqueBstr Utf8Bstr(const std::string& utf8)
{
    const std::wstring wide = Utf8Wide(utf8);
    return UniqueBstr::FromWide(wide.c_str(), static_cast<UINT>(wide.size()));
}

std::string BstrUtf8(BSTR value)
{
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
    if ((printer.*getter)(text.put()) != S_OK) return false;
    value = BstrUtf8(text.get());
    return true;
}

} // namespace TavroHub

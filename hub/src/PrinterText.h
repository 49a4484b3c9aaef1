#pragma once
// Texts between the hub's UTF-8 and the fiscal printer object's BSTRs, and
// the object's account of its last failure.

#include <string>

#include "FiscalPrinterImpl.h"
#include "UniqueBstr.h"

namespace TavroHub {

UniqueBstr Utf8Bstr(const std::string& utf8);
std::string BstrUtf8(BSTR value);
std::wstring Utf8Wide(const std::string& utf8);
std::string WideUtf8(const std::wstring& wide);

struct PrinterFailure {
    long code = 0;
    std::string message; // the object's Russian message, in UTF-8
};

PrinterFailure LastFailure(TFiscalPrinterImpl& printer);

// Codes after which the line to the register cannot be trusted: the
// register may or may not have done what it was last sent.
bool IsLineFault(long errorCode);

// A counter property of the object (LastRecNumber and the like) as text;
// false when the register did not answer.
bool ReadCounter(TFiscalPrinterImpl& printer,
                 HRESULT (STDMETHODCALLTYPE TFiscalPrinterImpl::*getter)(BSTR*),
                 std::string& value);

} // namespace TavroHub

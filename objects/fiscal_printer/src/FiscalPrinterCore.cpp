// State, precondition checks, the result handler and the error-reporting
// properties of the fiscal printer object.

#include "FiscalPrinterImpl.h"

#include "ArgumentConversions.h"
#include "ErrorMessages.h"
#include "ResultTranslation.h"
#include "UniqueBstr.h"

using namespace Tavro;

TFiscalPrinterImpl::TFiscalPrinterImpl()
    : driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile())
{}

TFiscalPrinterImpl::TFiscalPrinterImpl(ITavroPort& port)
    : driver(port, TavroSystemClock(), TavroSystemLogFile())
{}

TFiscalPrinterImpl::~TFiscalPrinterImpl() = default;

bool TFiscalPrinterImpl::RequireOpened()
{
    lastError = driver.IsPortOpen() ? eTavroNoError : eTavroNotConnected;
    return lastError == eTavroNoError;
}

bool TFiscalPrinterImpl::RequireNoReceipt()
{
    if (!RequireOpened()) return false;
    if (receiptState != rsNone) lastError = eTavroRecOpened;
    return lastError == eTavroNoError;
}

bool TFiscalPrinterImpl::RequireReceipt()
{
    if (!RequireOpened()) return false;
    if (receiptState == rsNone) lastError = eTavroRecNotOpened;
    return lastError == eTavroNoError;
}

bool TFiscalPrinterImpl::RequireSalesReceipt()
{
    if (!RequireOpened()) return false;
    if (receiptState == rsRefund)
        lastError = eTavroPayMoneyRec;
    else if (receiptState == rsNone)
        lastError = eTavroRecNotOpened;
    return lastError == eTavroNoError;
}

bool TFiscalPrinterImpl::RequireRefundReceipt()
{
    if (!RequireOpened()) return false;
    if (receiptState == rsSales)
        lastError = eTavroSalesRec;
    else if (receiptState == rsNone)
        lastError = eTavroRecNotOpened;
    return lastError == eTavroNoError;
}

bool TFiscalPrinterImpl::RequireProtocolLevel(std::uint32_t level)
{
    lastError = HasProtocolLevel(level) ? eTavroNoError : eTavroBadVersion;
    return lastError == eTavroNoError;
}

bool TFiscalPrinterImpl::RequireArgument(bool valid)
{
    if (!valid) lastError = eTavroBadParam;
    return valid;
}

bool TFiscalPrinterImpl::HasProtocolLevel(std::uint32_t level) const
{
    return driver.HasLevel(level);
}

bool TFiscalPrinterImpl::ApplyDriverResult(TavroDriverResult result, bool record, bool checkStatus)
{
    ErrorState state{lastError, replyErrorWithStatus};
    const bool succeeded = JudgeDriverResult(result, driver.StatusFlags(), driver.ErrorCode(),
                                             record, checkStatus, state);
    lastError = state.lastError;
    replyErrorWithStatus = state.replyErrorWithStatus;
    return succeeded;
}

bool TFiscalPrinterImpl::MayHaveBeenCarriedOut(TavroDriverResult result) const
{
    switch (result) {
        case drWriteFailed:
        case drBadAnswerStart:
        case drNak:
        case drDeviceBusy:
        case drSequenceMismatch:
        case drCommandMismatch:
        case drChecksumError:
        case drIncompleteAnswer:
        case drNoAnswer:
        // The error byte says whether the register carried the request out;
        // status bits alone only say what state it is in.
        case drStatusFlags: return true;
        case drDeviceError: return replyErrorWithStatus;
        default: return false;
    }
}

HRESULT TFiscalPrinterImpl::Finish(bool succeeded)
{
    if (!succeeded) return S_FALSE;
    lastError = eTavroNoError;
    return S_OK;
}

HRESULT TFiscalPrinterImpl::FinishExchange(TavroDriverResult result)
{
    return Finish(ApplyDriverResult(result, true, true));
}

HRESULT TFiscalPrinterImpl::DriverCommand(bool (TFiscalPrinterImpl::*check)(),
                                          TavroDriverResult (TTavroDriver::*command)())
{
    return Guarded([&] {
        if (!(this->*check)()) return S_FALSE;
        return FinishExchange((driver.*command)());
    });
}

// ---- Error reporting: these never touch lastError --------------------------

HRESULT TFiscalPrinterImpl::get_Succeeded(VARIANT_BOOL* Value)
{
    if (!Value) return E_POINTER;
    *Value = ToAutomationBool(lastError == eTavroNoError);
    return S_OK;
}

HRESULT TFiscalPrinterImpl::get_Failed(VARIANT_BOOL* Value)
{
    if (!Value) return E_POINTER;
    *Value = ToAutomationBool(lastError != eTavroNoError);
    return S_OK;
}

HRESULT TFiscalPrinterImpl::get_ErrorCode(long* Value)
{
    if (!Value) return E_POINTER;
    *Value = lastError;
    return S_OK;
}

HRESULT TFiscalPrinterImpl::get_ErrorMessage(BSTR* Value)
{
    if (!Value) return E_POINTER;
    // Allocation is the only thing that can fail here, and it must not
    // overwrite the code the client is reading the message of.
    *Value = ::SysAllocString(TavroErrorMessage(lastError));
    return *Value ? S_OK : E_OUTOFMEMORY;
}

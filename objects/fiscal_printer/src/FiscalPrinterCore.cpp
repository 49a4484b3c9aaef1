// The fiscal printer object's error-reporting properties, connection,
// status, counters and clock: conversions around the register session.

#include "FiscalPrinterImpl.h"

#include "AnsiText.h"
#include "AutomationBool.h"
#include "ErrorMessages.h"
#include "FiscalPrinterCall.h"

using namespace Tavro;

// Guards the calls of the object, turns driver results into an error code and reports that code to
// the client. A Require check runs first and writes lastError; the driver exchange follows,
// ApplyDriverResult judges it, and Finish turns the outcome into S_OK or S_FALSE. The shared state
// is lastError, receiptState and replyErrorWithStatus, so the order of checks and exchanges
// decides which error the client reads.
TFiscalPrinterImpl::TFiscalPrinterImpl() = default;

TFiscalPrinterImpl::TFiscalPrinterImpl(ITavroPort& port) : session(port) {}

TFiscalPrinterImpl::~TFiscalPrinterImpl() = default;

// ---- Error reporting: these never touch the error code ---------------------

HRESULT TFiscalPrinterImpl::get_Succeeded(VARIANT_BOOL* Value)
{
    if (!Value) return E_POINTER;
    *Value = ToAutomationBool(session.ErrorCode() == eTavroNoError);
    return S_OK;
}

HRESULT TFiscalPrinterImpl::get_Failed(VARIANT_BOOL* Value)
{
    if (!Value) return E_POINTER;
    *Value = ToAutomationBool(session.ErrorCode() != eTavroNoError);
    return S_OK;
}

HRESULT TFiscalPrinterImpl::get_ErrorCode(long* Value)
{
    if (!Value) return E_POINTER;
    *Value = session.ErrorCode();
    return S_OK;
}

HRESULT TFiscalPrinterImpl::get_ErrorMessage(BSTR* Value)
{
    if (!Value) return E_POINTER;
    // Allocation is the only thing that can fail here, and it must not
    // overwrite the code the client is reading the message of.
    *Value = ::SysAllocString(TavroErrorMessage(session.ErrorCode()));
    return *Value ? S_OK : E_OUTOFMEMORY;
}

HRESULT TFiscalPrinterImpl::get_IsOpened(VARIANT_BOOL* Value)
{
    if (!Value) return E_POINTER;
    *Value = ToAutomationBool(session.IsOpened());
    return S_OK;
}

HRESULT TFiscalPrinterImpl::get_Status(long* Value)
{
    if (!Value) return E_POINTER;
    *Value = session.StatusByte();
    return S_OK;
}

// ---- Connection ----------------------------------------------------------------

HRESULT TFiscalPrinterImpl::Open(long PortNum)
{
    return Call([&] { return session.Open(PortNum); });
}

HRESULT TFiscalPrinterImpl::OpenEx(long PortNum, long BaudRate)
{
    return Call([&] { return session.OpenEx(PortNum, BaudRate); });
}

HRESULT TFiscalPrinterImpl::Close()
{
    return Call([&] { return session.Close(); });
}

HRESULT TFiscalPrinterImpl::Reset()
{
    return Call([&] { return session.Reset(); });
}

HRESULT TFiscalPrinterImpl::put_BaudRate(long Value)
{
    return Call([&] { return session.SetBaudRate(Value); });
}

// ---- Status properties -------------------------------------------------------

HRESULT TFiscalPrinterImpl::StatusFlag(VARIANT_BOOL* Value, bool StatusRecord::*field)
{
    if (!Value) return E_POINTER;
    *Value = VARIANT_FALSE;
    return Call([&] {
        StatusRecord status;
        const SessionResult result = session.ReadStatus(status);
        if (result.Succeeded()) *Value = ToAutomationBool(status.*field);
        return result;
    });
}

HRESULT TFiscalPrinterImpl::StatusText(BSTR* Value, std::string StatusRecord::*field)
{
    if (!Value) return E_POINTER;
    *Value = nullptr;
    return Call([&] {
        StatusRecord status;
        const SessionResult result = session.ReadStatus(status);
        if (result.Succeeded()) *Value = BstrOfUtf8(status.*field).release();
        return result;
    });
}

HRESULT TFiscalPrinterImpl::get_FiscalMode(VARIANT_BOOL* Value)
{
    return StatusFlag(Value, &StatusRecord::fiscalMode);
}

HRESULT TFiscalPrinterImpl::get_ZReportPrinted(VARIANT_BOOL* Value)
{
    return StatusFlag(Value, &StatusRecord::zReportPrinted);
}

HRESULT TFiscalPrinterImpl::get_DrawerOpened(VARIANT_BOOL* Value)
{
    return StatusFlag(Value, &StatusRecord::drawerOpened);
}

HRESULT TFiscalPrinterImpl::get_OnlineModeEnabled(VARIANT_BOOL* Value)
{
    return StatusFlag(Value, &StatusRecord::onlineModeEnabled);
}

HRESULT TFiscalPrinterImpl::get_RecSumDisplayEnabled(VARIANT_BOOL* Value)
{
    return StatusFlag(Value, &StatusRecord::recSumDisplayEnabled);
}

HRESULT TFiscalPrinterImpl::get_SerialNumber(BSTR* Value)
{
    return StatusText(Value, &StatusRecord::serialNumber);
}

HRESULT TFiscalPrinterImpl::get_FiscalNumber(BSTR* Value)
{
    return StatusText(Value, &StatusRecord::fiscalNumber);
}

HRESULT TFiscalPrinterImpl::get_Version(BSTR* Value)
{
    return StatusText(Value, &StatusRecord::firmwareVersion);
}

HRESULT TFiscalPrinterImpl::get_SalesRecOpened(VARIANT_BOOL* Value)
{
    if (!Value) return E_POINTER;
    *Value = VARIANT_FALSE;
    return Call([&] {
        TReceiptState state = rsNone;
        const SessionResult result = session.OpenReceipt(state);
        *Value = ToAutomationBool(result.Succeeded() && state == rsSales);
        return result;
    });
}

HRESULT TFiscalPrinterImpl::get_RefundRecOpened(VARIANT_BOOL* Value)
{
    if (!Value) return E_POINTER;
    *Value = VARIANT_FALSE;
    return Call([&] {
        TReceiptState state = rsNone;
        const SessionResult result = session.OpenReceipt(state);
        *Value = ToAutomationBool(result.Succeeded() && state == rsRefund);
        return result;
    });
}

// ---- Counters, sums, clock -----------------------------------------------------

HRESULT TFiscalPrinterImpl::Counter(BSTR* Value,
                                    SessionResult (RegisterSession::*read)(std::string&))
{
    if (!Value) return E_POINTER;
    *Value = nullptr;
    return Call([&] {
        std::string text;
        const SessionResult result = (session.*read)(text);
        if (result.Succeeded()) *Value = BstrOfUtf8(text).release();
        return result;
    });
}

HRESULT TFiscalPrinterImpl::get_ZReportNumber(BSTR* Value)
{
    return Counter(Value, &RegisterSession::ZReportNumber);
}

HRESULT TFiscalPrinterImpl::get_LastRecNumber(BSTR* Value)
{
    return Counter(Value, &RegisterSession::LastRecNumber);
}

HRESULT TFiscalPrinterImpl::get_LastPayMoneyRecNumber(BSTR* Value)
{
    return Counter(Value, &RegisterSession::LastPayMoneyRecNumber);
}

HRESULT TFiscalPrinterImpl::get_Date(BSTR* Value)
{
    return Counter(Value, &RegisterSession::Date);
}

HRESULT TFiscalPrinterImpl::get_Time(BSTR* Value)
{
    return Counter(Value, &RegisterSession::Time);
}

HRESULT TFiscalPrinterImpl::get_CashSum(long* Value)
{
    if (!Value) return E_POINTER;
    *Value = 0;
    return Call([&] { return session.CashSum(*Value); });
}

HRESULT TFiscalPrinterImpl::put_Date(BSTR Value)
{
    return Call([&] { return session.SetDate(Utf8OfBstr(Value)); });
}

HRESULT TFiscalPrinterImpl::put_Time(BSTR Value)
{
    return Call([&] { return session.SetTime(Utf8OfBstr(Value)); });
}

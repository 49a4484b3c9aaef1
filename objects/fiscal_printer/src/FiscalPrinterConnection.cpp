// Connection, status, counters and clock of the fiscal printer object.

#include "FiscalPrinterImpl.h"

#include <memory>

#include "AnsiText.h"
#include "ArgumentConversions.h"
#include "DateTimeTexts.h"
#include "StatusAnswer.h"
#include "UniqueBstr.h"

using namespace Tavro;

namespace {

constexpr long kDefaultBaudRate = 9600;
constexpr std::uint8_t kCounterArea = 0x10;
constexpr std::uint16_t kZReportCounterAddress = 0x0037;
constexpr std::uint16_t kLastReceiptCounterAddress = 0x301B;
constexpr std::uint16_t kLastPayMoneyReceiptCounterAddress = 0x30AB;
constexpr std::uint8_t kCounterBytes = 2;

} // namespace

// The driver hands the digits back only on success; a success without them
// would be a driver fault, reported as an exchange error rather than a crash.
bool TFiscalPrinterImpl::HasClockAnswer(const std::string& digits)
{
    if (!digits.empty()) return true;
    lastError = eTavroProtocol;
    return false;
}

// ---- Internal operations ---------------------------------------------------

bool TFiscalPrinterImpl::ReadStatus(bool record, Status& status)
{
    if (record) {
        if (!RequireOpened()) return false;
    } else if (!driver.IsPortOpen()) {
        return false;
    }
    std::vector<std::uint8_t> answer;
    const TavroDriverResult result = driver.GetStatus(answer);
    // Status bits never fail the query itself: the object must be able to
    // read its status while, say, the paper is out.
    if (!ApplyDriverResult(result, record, false)) return false;

    status = ParseStatusAnswer(answer.data(), answer.size());
    status.serialNumber = AnsiOfOem(status.serialNumber);
    status.fiscalNumber = AnsiOfOem(status.fiscalNumber);
    status.firmwareVersion = AnsiOfOem(status.firmwareVersion);
    return true;
}

bool TFiscalPrinterImpl::SyncReceiptState(Status& status)
{
    if (!ReadStatus(true, status)) return false;
    if (status.receiptOpen && !ApplyDriverResult(driver.CancelReceipt(), true, true)) return false;
    receiptState = rsNone;
    return true;
}

bool TFiscalPrinterImpl::ResyncReceiptState()
{
    return QuietResync() == drOk;
}

TavroDriverResult TFiscalPrinterImpl::QuietResync()
{
    if (!driver.IsPortOpen()) return drPortNotOpen;
    std::vector<std::uint8_t> answer;
    const TavroDriverResult result = driver.GetStatus(answer);
    if (!ApplyDriverResult(result, false, false)) return result;
    if (!ParseStatusAnswer(answer.data(), answer.size()).receiptOpen) receiptState = rsNone;
    return drOk;
}

// ---- Connection --------------------------------------------------------------

HRESULT TFiscalPrinterImpl::Open(long PortNum)
{
    return Connect("Open", PortNum, kDefaultBaudRate);
}

HRESULT TFiscalPrinterImpl::OpenEx(long PortNum, long BaudRate)
{
    return Connect("OpenEx", PortNum, BaudRate);
}

HRESULT TFiscalPrinterImpl::Connect(const char* method, long PortNum, long BaudRate)
{
    LogCall(method, PortNum, BaudRate);
    return Guarded([&] {
        if (driver.IsPortOpen()) {
            lastError = eTavroConnected;
            return S_FALSE;
        }
        // The device name carries the low 8 bits of the number: 259 is COM3.
        const TavroDriverResult opened = driver.OpenPort(static_cast<std::uint8_t>(PortNum),
                                                         static_cast<std::uint32_t>(BaudRate));
        if (!ApplyDriverResult(opened, true, true)) return S_FALSE;

        // A receipt left open by an earlier connection or another program
        // would swallow our first lines: cancel it. One status answer serves
        // both the cancel and the protocol level: a cancel changes nothing
        // of the serial number or the firmware version, so a second status
        // request would tell nothing new.
        Status status;
        bool inStep = false;
        try {
            inStep = SyncReceiptState(status) || PaperHoldsTheReceipt(status);
        } catch (...) {
            // An open port without a register brought in step would pass
            // every later check; the connection is not made.
            driver.ClosePort();
            throw;
        }
        if (!inStep) {
            driver.ClosePort();
            return S_FALSE;
        }
        driver.SetProtocolLevel(status.protocolLevel);
        lastError = eTavroNoError;
        return S_OK;
    });
}

// Out of paper, the register cannot print the cancellation of a receipt
// left open and refuses it. The register did answer, so the till gets its
// connection all the same, to read its counters and to finish or cancel the
// receipt once paper is in (docs/recovery.md); the receipt stays open on the
// register, and Reset cancels it when it can print again.
bool TFiscalPrinterImpl::PaperHoldsTheReceipt(const Status& status)
{
    return status.receiptOpen && lastError == eTavroOutOfPaper;
}

HRESULT TFiscalPrinterImpl::Close()
{
    LogCall("Close");
    return Guarded([&] {
        if (driver.IsPortOpen()) {
            driver.ClosePort();
            receiptState = rsNone;
        }
        lastError = eTavroNoError;
        return S_OK;
    });
}

HRESULT TFiscalPrinterImpl::get_IsOpened(VARIANT_BOOL* Value)
{
    if (!Value) return E_POINTER;
    *Value = ToAutomationBool(driver.IsPortOpen());
    return S_OK;
}

HRESULT TFiscalPrinterImpl::Reset()
{
    LogCall("Reset");
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        return Finish(SyncReceiptState());
    });
}

HRESULT TFiscalPrinterImpl::put_BaudRate(long Value)
{
    return Guarded([&] {
        if (!RequireOpened() || !RequireProtocolLevel(1)) return S_FALSE;
        return FinishExchange(driver.SetBaudRate(static_cast<std::uint32_t>(Value)));
    });
}

HRESULT TFiscalPrinterImpl::get_Status(long* Value)
{
    if (!Value) return E_POINTER;
    *Value = driver.IsPortOpen() ? driver.StatusFlags() : 0;
    return S_OK;
}

// ---- Status properties -------------------------------------------------------

HRESULT TFiscalPrinterImpl::StatusFlag(VARIANT_BOOL* Value, bool Status::*field)
{
    if (!Value) return E_POINTER;
    *Value = VARIANT_FALSE;
    return Guarded([&] {
        Status status;
        if (!ReadStatus(true, status)) return S_FALSE;
        *Value = ToAutomationBool(status.*field);
        return Finish(true);
    });
}

HRESULT TFiscalPrinterImpl::StatusText(BSTR* Value, std::string Status::*field)
{
    if (!Value) return E_POINTER;
    *Value = nullptr;
    return Guarded([&] {
        Status status;
        if (!ReadStatus(true, status)) return S_FALSE;
        *Value = BstrOfAnsi(status.*field).release();
        return Finish(true);
    });
}

HRESULT TFiscalPrinterImpl::get_FiscalMode(VARIANT_BOOL* Value)
{
    return StatusFlag(Value, &Status::fiscalMode);
}

HRESULT TFiscalPrinterImpl::get_ZReportPrinted(VARIANT_BOOL* Value)
{
    return StatusFlag(Value, &Status::zReportPrinted);
}

HRESULT TFiscalPrinterImpl::get_DrawerOpened(VARIANT_BOOL* Value)
{
    return StatusFlag(Value, &Status::drawerOpened);
}

HRESULT TFiscalPrinterImpl::get_OnlineModeEnabled(VARIANT_BOOL* Value)
{
    return StatusFlag(Value, &Status::onlineModeEnabled);
}

HRESULT TFiscalPrinterImpl::get_RecSumDisplayEnabled(VARIANT_BOOL* Value)
{
    return StatusFlag(Value, &Status::recSumDisplayEnabled);
}

HRESULT TFiscalPrinterImpl::get_SerialNumber(BSTR* Value)
{
    return StatusText(Value, &Status::serialNumber);
}

HRESULT TFiscalPrinterImpl::get_FiscalNumber(BSTR* Value)
{
    return StatusText(Value, &Status::fiscalNumber);
}

HRESULT TFiscalPrinterImpl::get_Version(BSTR* Value)
{
    return StatusText(Value, &Status::firmwareVersion);
}

HRESULT TFiscalPrinterImpl::get_SalesRecOpened(VARIANT_BOOL* Value)
{
    if (!Value) return E_POINTER;
    *Value = VARIANT_FALSE;
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        *Value = ToAutomationBool(receiptState == rsSales);
        return S_OK;
    });
}

HRESULT TFiscalPrinterImpl::get_RefundRecOpened(VARIANT_BOOL* Value)
{
    if (!Value) return E_POINTER;
    *Value = VARIANT_FALSE;
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        *Value = ToAutomationBool(receiptState == rsRefund);
        return S_OK;
    });
}

// ---- Counters and sums ---------------------------------------------------------
// Reads return their data whatever status bits the answer carries (paper out,
// a day over 24 hours): recovery needs them most then, and the bits stay
// readable through Status.

HRESULT TFiscalPrinterImpl::MemoryCounter(BSTR* Value, std::uint16_t address,
                                          std::string (*format)(std::uint8_t, std::uint8_t))
{
    if (!Value) return E_POINTER;
    *Value = nullptr;
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        std::vector<std::uint8_t> bytes;
        const TavroDriverResult result =
            driver.ReadMemory(address, kCounterArea, kCounterBytes, bytes);
        if (!ApplyDriverResult(result, true, false)) return S_FALSE;
        // An answer without the two bytes is not a counter of 0: it is a
        // register that did not say.
        if (bytes.size() < kCounterBytes) {
            lastError = eTavroProtocol;
            return S_FALSE;
        }
        *Value = BstrOfAnsi(format(bytes[0], bytes[1])).release();
        return Finish(true);
    });
}

HRESULT TFiscalPrinterImpl::get_ZReportNumber(BSTR* Value)
{
    return MemoryCounter(Value, kZReportCounterAddress, &ZReportNumberText);
}

HRESULT TFiscalPrinterImpl::get_LastRecNumber(BSTR* Value)
{
    return MemoryCounter(Value, kLastReceiptCounterAddress, &BcdCounterText);
}

HRESULT TFiscalPrinterImpl::get_LastPayMoneyRecNumber(BSTR* Value)
{
    return MemoryCounter(Value, kLastPayMoneyReceiptCounterAddress, &BcdCounterText);
}

HRESULT TFiscalPrinterImpl::get_CashSum(long* Value)
{
    if (!Value) return E_POINTER;
    *Value = 0;
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        std::array<std::uint8_t, 8> answer = {};
        if (!ApplyDriverResult(driver.GetCashSum(answer), true, false)) return S_FALSE;
        *Value = CashSumOf(answer);
        return Finish(true);
    });
}

// ---- Clock ---------------------------------------------------------------------

HRESULT TFiscalPrinterImpl::get_Date(BSTR* Value)
{
    if (!Value) return E_POINTER;
    *Value = nullptr;
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        std::string digits;
        const TavroDriverResult result = driver.GetDate(digits);
        if (!ApplyDriverResult(result, true, false)) return S_FALSE;
        if (!HasClockAnswer(digits)) return S_FALSE;
        *Value = BstrOfAnsi(DateTextOfRegisterDigits(digits)).release();
        return Finish(true);
    });
}

HRESULT TFiscalPrinterImpl::put_Date(BSTR Value)
{
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        // Anything but a date the register can keep would set its clock to
        // some other day (a text of no digits to 00.00.00).
        const std::string text = AnsiOfBstr(Value);
        if (!RequireArgument(IsDateText(text))) return S_FALSE;
        Status status;
        if (!ReadStatus(true, status)) return S_FALSE;
        // A fiscalised register keeps its date from the fiscal memory.
        if (status.fiscalMode) {
            lastError = eTavroFiscMode;
            return S_FALSE;
        }
        const std::string digits = SixDigits(WithoutCentury(text));
        return FinishExchange(driver.SetDate(digits.c_str()));
    });
}

HRESULT TFiscalPrinterImpl::get_Time(BSTR* Value)
{
    if (!Value) return E_POINTER;
    *Value = nullptr;
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        std::string digits;
        const TavroDriverResult result = driver.GetTime(digits);
        if (!ApplyDriverResult(result, true, false)) return S_FALSE;
        if (!HasClockAnswer(digits)) return S_FALSE;
        *Value = BstrOfAnsi(digits).release();
        return Finish(true);
    });
}

HRESULT TFiscalPrinterImpl::put_Time(BSTR Value)
{
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        // A text that is not a time of day would set the clock to another
        // time, or to 00:00:00.
        const std::string digits = AnsiOfBstr(Value);
        if (!RequireArgument(IsTimeText(digits))) return S_FALSE;
        return FinishExchange(driver.SetTime(digits.c_str()));
    });
}

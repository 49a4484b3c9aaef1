// Connection, status, counters and clock of the register session.

#include "RegisterSession.h"

#include <memory>

#include "ArgumentConversions.h"
#include "DateTimeTexts.h"
#include "RegisterMemory.h"
#include "SessionGuard.h"
#include "StatusAnswer.h"
#include "TavroTextForms.h"

namespace Tavro {

namespace {

constexpr long kDefaultBaudRate = 9600;

} // namespace

// The driver hands the digits back only on success; a success without them
// would be a driver fault, reported as an exchange error rather than a crash.
bool RegisterSession::HasClockAnswer(const std::string& digits)
{
    if (!digits.empty()) return true;
    lastError = eTavroProtocol;
    return false;
}

// ---- Status ------------------------------------------------------------------

bool RegisterSession::ReadStatusRecord(bool record, StatusRecord& status)
{
    if (record) {
        if (!RequireOpened()) return false;
    } else if (!driver.IsPortOpen()) {
        return false;
    }
    std::vector<std::uint8_t> answer;
    const TavroDriverResult result = driver.GetStatus(answer);
    // Status bits never fail the query itself: the session must be able to
    // read its status while, say, the paper is out.
    if (!ApplyDriverResult(result, record, false)) return false;

    status = ParseStatusAnswer(answer.data(), answer.size());
    status.serialNumber = Utf8OfDeviceText(status.serialNumber);
    status.fiscalNumber = Utf8OfDeviceText(status.fiscalNumber);
    status.firmwareVersion = Utf8OfDeviceText(status.firmwareVersion);
    return true;
}

SessionResult RegisterSession::ReadStatus(StatusRecord& status)
{
    return Guarded([&] {
        StatusRecord read;
        if (!ReadStatusRecord(true, read)) return SessionOutcome::failed;
        status = read;
        return Finish(true);
    });
}

bool RegisterSession::QuietStatus(StatusRecord& status)
{
    try {
        return ReadStatusRecord(false, status);
    } catch (...) {
        return false;
    }
}

bool RegisterSession::SyncReceipt(StatusRecord& status)
{
    if (!ReadStatusRecord(true, status)) return false;
    if (status.receiptOpen && !ApplyDriverResult(driver.CancelReceipt(), true, true)) return false;
    receiptState = rsNone;
    return true;
}

SessionResult RegisterSession::SyncReceiptState()
{
    StatusRecord status;
    return SyncReceiptState(status);
}

SessionResult RegisterSession::SyncReceiptState(StatusRecord& status)
{
    SessionResult result;
    try {
        result = Outcome(SyncReceipt(status) ? SessionOutcome::done : SessionOutcome::failed);
    } catch (...) {
        lastError = eTavroUnexpected;
        result = Outcome(SessionOutcome::unexpected);
    }
    return result;
}

TavroDriverResult RegisterSession::QuietResync()
{
    if (!driver.IsPortOpen()) return drPortNotOpen;
    std::vector<std::uint8_t> answer;
    const TavroDriverResult result = driver.GetStatus(answer);
    if (!ApplyDriverResult(result, false, false)) return result;
    if (!ParseStatusAnswer(answer.data(), answer.size()).receiptOpen) receiptState = rsNone;
    return drOk;
}

SessionResult RegisterSession::OpenReceipt(TReceiptState& state)
{
    return Guarded([&] {
        if (!RequireOpened()) return SessionOutcome::failed;
        state = receiptState;
        return SessionOutcome::done;
    });
}

// ---- Connection ----------------------------------------------------------------

SessionResult RegisterSession::Open(long portNumber)
{
    return Connect("Open", portNumber, kDefaultBaudRate);
}

SessionResult RegisterSession::OpenEx(long portNumber, long baudRate)
{
    return Connect("OpenEx", portNumber, baudRate);
}

SessionResult RegisterSession::Connect(const char* method, long portNumber, long baudRate)
{
    LogCall(method, portNumber, baudRate);
    return Guarded([&] {
        if (driver.IsPortOpen()) {
            lastError = eTavroConnected;
            return SessionOutcome::failed;
        }
        // The device name carries the low 8 bits of the number: 259 is COM3.
        const TavroDriverResult opened = driver.OpenPort(static_cast<std::uint8_t>(portNumber),
                                                         static_cast<std::uint32_t>(baudRate));
        if (!ApplyDriverResult(opened, true, true)) return SessionOutcome::failed;

        // A receipt left open by an earlier connection or another program
        // would swallow our first lines: cancel it. One status answer serves
        // both the cancel and the protocol level: a cancel changes nothing
        // of the serial number or the firmware version, so a second status
        // request would tell nothing new.
        StatusRecord status;
        bool inStep = false;
        try {
            inStep = SyncReceipt(status) || PaperHoldsTheReceipt(status);
        } catch (...) {
            // An open port without a register brought in step would pass
            // every later check; the connection is not made.
            driver.ClosePort();
            throw;
        }
        if (!inStep) {
            driver.ClosePort();
            return SessionOutcome::failed;
        }
        driver.SetProtocolLevel(status.protocolLevel);
        lastError = eTavroNoError;
        return SessionOutcome::done;
    });
}

// Out of paper, the register cannot print the cancellation of a receipt
// left open and refuses it. The register did answer, so the till gets its
// connection all the same, to read its counters and to finish or cancel the
// receipt once paper is in (docs/recovery.md); the receipt stays open on the
// register, and Reset cancels it when it can print again.
bool RegisterSession::PaperHoldsTheReceipt(const StatusRecord& status) const
{
    return status.receiptOpen && lastError == eTavroOutOfPaper;
}

SessionResult RegisterSession::Close()
{
    LogCall("Close");
    return Guarded([&] {
        if (driver.IsPortOpen()) {
            driver.ClosePort();
            receiptState = rsNone;
        }
        lastError = eTavroNoError;
        return SessionOutcome::done;
    });
}

SessionResult RegisterSession::Reset()
{
    LogCall("Reset");
    return Guarded([&] {
        if (!RequireOpened()) return SessionOutcome::failed;
        StatusRecord status;
        return Finish(SyncReceipt(status));
    });
}

SessionResult RegisterSession::SetBaudRate(long baudRate)
{
    return Guarded([&] {
        if (!RequireOpened() || !RequireProtocolLevel(1)) return SessionOutcome::failed;
        return FinishExchange(driver.SetBaudRate(static_cast<std::uint32_t>(baudRate)));
    });
}

// ---- Counters and sums ---------------------------------------------------------
// Reads return their data whatever status bits the answer carries (paper out,
// a day over 24 hours): recovery needs them most then, and the bits stay
// readable through the status byte.

SessionResult RegisterSession::MemoryCounter(std::string& value, std::uint16_t address,
                                             std::string (*format)(std::uint8_t, std::uint8_t))
{
    return Guarded([&] {
        if (!RequireOpened()) return SessionOutcome::failed;
        std::vector<std::uint8_t> bytes;
        const TavroDriverResult result =
            driver.ReadMemory(address, RegisterMemory::kArea, RegisterMemory::kCounterBytes, bytes);
        if (!ApplyDriverResult(result, true, false)) return SessionOutcome::failed;
        // An answer without the two bytes is not a counter of 0: it is a
        // register that did not say.
        if (bytes.size() < RegisterMemory::kCounterBytes) {
            lastError = eTavroProtocol;
            return SessionOutcome::failed;
        }
        value = format(bytes[0], bytes[1]);
        return Finish(true);
    });
}

SessionResult RegisterSession::ZReportNumber(std::string& value)
{
    return MemoryCounter(value, RegisterMemory::kZReportCounter, &ZReportNumberText);
}

SessionResult RegisterSession::LastRecNumber(std::string& value)
{
    return MemoryCounter(value, RegisterMemory::kLastReceiptCounter, &BcdCounterText);
}

SessionResult RegisterSession::LastPayMoneyRecNumber(std::string& value)
{
    return MemoryCounter(value, RegisterMemory::kLastPayMoneyReceiptCounter, &BcdCounterText);
}

SessionResult RegisterSession::CashSum(long& value)
{
    return Guarded([&] {
        if (!RequireOpened()) return SessionOutcome::failed;
        std::array<std::uint8_t, 8> answer = {};
        if (!ApplyDriverResult(driver.GetCashSum(answer), true, false))
            return SessionOutcome::failed;
        value = CashSumOf(answer);
        return Finish(true);
    });
}

// ---- Clock ---------------------------------------------------------------------

SessionResult RegisterSession::Date(std::string& value)
{
    return Guarded([&] {
        if (!RequireOpened()) return SessionOutcome::failed;
        std::string digits;
        const TavroDriverResult result = driver.GetDate(digits);
        if (!ApplyDriverResult(result, true, false)) return SessionOutcome::failed;
        if (!HasClockAnswer(digits)) return SessionOutcome::failed;
        value = DateTextOfRegisterDigits(digits);
        return Finish(true);
    });
}

SessionResult RegisterSession::SetDate(const std::string& date)
{
    return Guarded([&] {
        if (!RequireOpened()) return SessionOutcome::failed;
        // Anything but a date the register can keep would set its clock to
        // some other day (a text of no digits to 00.00.00).
        if (!RequireArgument(IsDateText(date))) return SessionOutcome::failed;
        StatusRecord status;
        if (!ReadStatusRecord(true, status)) return SessionOutcome::failed;
        // A fiscalised register keeps its date from the fiscal memory.
        if (status.fiscalMode) {
            lastError = eTavroFiscMode;
            return SessionOutcome::failed;
        }
        const std::string digits = SixDigits(WithoutCentury(date));
        return FinishExchange(driver.SetDate(digits.c_str()));
    });
}

SessionResult RegisterSession::Time(std::string& value)
{
    return Guarded([&] {
        if (!RequireOpened()) return SessionOutcome::failed;
        std::string digits;
        const TavroDriverResult result = driver.GetTime(digits);
        if (!ApplyDriverResult(result, true, false)) return SessionOutcome::failed;
        if (!HasClockAnswer(digits)) return SessionOutcome::failed;
        value = digits;
        return Finish(true);
    });
}

SessionResult RegisterSession::SetTime(const std::string& time)
{
    return Guarded([&] {
        if (!RequireOpened()) return SessionOutcome::failed;
        // A text that is not a time of day would set the clock to another
        // time, or to 00:00:00.
        if (!RequireArgument(IsTimeText(time))) return SessionOutcome::failed;
        return FinishExchange(driver.SetTime(time.c_str()));
    });
}

} // namespace Tavro

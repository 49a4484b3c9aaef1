#pragma once
// Tavro::RegisterSession: one connection to a fiscal register and what the
// till knows of it. It owns one TTavroDriver, keeps its own record of the
// receipt it believes open, and remembers the outcome of its last operation
// as a TavroError code with a Russian message.
//
// Every face of the register (the COM objects, the hub, tavro-cli) drives
// it, so a receipt behaves, fails and is reported alike through each:
//
//     Tavro::RegisterSession session;            // the platform's port
//     // or: FakeRegisterPort port; Tavro::RegisterSession session(port);
//     if (!session.OpenEx(5, 9600).Succeeded()) {
//         std::string why = session.ErrorMessage();   // UTF-8
//         ...
//     }
//     session.BeginReceipt();
//     session.PrintRecItem("Хлеб", 1, 350, false, 1, 12);
//     session.Payment(Tavro::ptTavroCashPay, 0, "");
//     session.Close();
//
// Texts in and out are UTF-8; the driver makes the register's 866 of them
// from its fixed tables. Every operation but the reports of the session's
// own state (ErrorCode, ErrorMessage, IsOpened, StatusByte, ReceiptState)
// sets the error code and returns a SessionResult; outputs are written only
// on success unless a member says otherwise. No operation throws.
//
// Not thread-safe: one caller at a time.

#include <array>
#include <cstdint>
#include <string>

#include "SessionResult.h"
#include "StatusRecord.h"
#include "TavroDriver.h"
#include "TavroError.h"

namespace Tavro {

// The companions keep six tax groups, whatever the register's count.
constexpr unsigned kSessionTaxGroups = 6;

class RegisterSession {
public:
    // With the platform's production port: on Windows the COM device (or
    // TCP for a port mapped in the registry), on POSIX what ports.conf maps
    // the port number to (a device path or TCP).
    RegisterSession();
    // With an injected port, which must outlive the session.
    explicit RegisterSession(ITavroPort& port);
    ~RegisterSession();
    RegisterSession(const RegisterSession&) = delete;
    RegisterSession& operator=(const RegisterSession&) = delete;

    // ---- The session's own state: no exchange, the error code unchanged --
    long ErrorCode() const { return lastError; }
    std::string ErrorMessage() const;
    bool IsOpened() const;
    // The status byte of the last answer the driver took; 0 when closed.
    std::uint8_t StatusByte() const;
    TReceiptState ReceiptState() const { return receiptState; }
    bool HasProtocolLevel(std::uint32_t level) const;
    // The driver's read-only view of the register's answers, for a tool that
    // shows the register's own bytes beside the session's error.
    const TTavroDriver& Driver() const { return driver; }
    void MarkAnswers() { driver.MarkAnswers(); }

    // A face failed on its own side of a call (its conversion ran out of
    // memory): the error code becomes eTavroUnexpected, as if the
    // operation had thrown.
    SessionResult RecordUnexpected() noexcept;

    // ---- Connection ----------------------------------------------------------
    SessionResult Open(long portNumber);
    // Opens the port and brings the session in step with the register: a
    // receipt left open there is cancelled, the firmware sets the protocol
    // level.
    SessionResult OpenEx(long portNumber, long baudRate);
    SessionResult Close(); // never fails
    SessionResult Reset();
    SessionResult SetBaudRate(long baudRate);

    // ---- Status --------------------------------------------------------------
    // One status query; texts in UTF-8. Status bits never fail it.
    SessionResult ReadStatus(StatusRecord& status);
    // The same without touching the error code: false when nothing was
    // learned.
    bool QuietStatus(StatusRecord& status);
    // Reads the status and cancels a receipt the register has open; the
    // second form also hands back the status it read.
    SessionResult SyncReceiptState();
    SessionResult SyncReceiptState(StatusRecord& status);
    // The receipt the session believes open, after RequireOpened.
    SessionResult OpenReceipt(TReceiptState& state);

    // ---- Counters, sums, clock ----------------------------------------------
    SessionResult ZReportNumber(std::string& value);
    SessionResult LastRecNumber(std::string& value);
    SessionResult LastPayMoneyRecNumber(std::string& value);
    SessionResult CashSum(long& value);
    // Eight digits DDMMYYYY.
    SessionResult Date(std::string& value);
    SessionResult SetDate(const std::string& date);
    // Six digits HHMMSS.
    SessionResult Time(std::string& value);
    SessionResult SetTime(const std::string& time);

    // ---- Receipts ------------------------------------------------------------
    SessionResult BeginReceipt();
    SessionResult BeginRefundReceipt();
    SessionResult PrintRecItem(const std::string& name, long taxNum, long price, bool partial,
                               long count, long article);
    SessionResult PrintRecRefund(const std::string& name, long taxNum, long price, bool partial,
                                 long count, long article);
    SessionResult PrintDiscount(const std::string& name, long taxNum, long sum);
    // invalidArgument for a type outside TavroDiscountType.
    SessionResult PrintDiscountEx(long type, long value, const std::string& comment);
    SessionResult SetComment(const std::string& comment);
    SessionResult Payment(long paymentType, long sum, const std::string& comment);
    SessionResult CancelReceipt();
    SessionResult PrintReceiptCopy();
    SessionResult CashIn(long sum);
    SessionResult CashOut(long sum);

    // ---- Reports -------------------------------------------------------------
    SessionResult PrintXReport(long password);
    SessionResult PrintZReport(long password);
    SessionResult PrintArtZReport(long password);
    SessionResult PrintArtXReport(long password);
    // Dates as eight digits DDMMYYYY.
    SessionResult PrintZReportByDate(const std::string& from, const std::string& to, long password,
                                     bool shortReport);
    SessionResult PrintZReportByNum(long from, long to, long password);
    SessionResult PrintVersion();

    // ---- Cashiers and passwords ---------------------------------------------
    SessionResult RegisterCashier(long number, long password, const std::string& name);
    SessionResult ChangeCashierPassword(long number, long oldPassword, long newPassword);
    SessionResult UnregisterCashier(long number, long password);
    SessionResult ChangeProgPass(long oldPassword, long newPassword);
    SessionResult ChangeRepPass(long oldPassword, long newPassword);

    // ---- Display, drawer, texts, modes ----------------------------------------
    SessionResult DisplayLine(const std::string& text, bool headerLine, bool alignRight);
    SessionResult OpenDrawer();
    SessionResult Feed();
    SessionResult SetHeadText(const std::string& text);
    SessionResult SetBottomText(const std::string& text);
    SessionResult ToggleNonFiscPrinting();
    SessionResult ToggleOnlineMode();
    SessionResult ToggleRecSumDisplay();
    SessionResult PrintSingleQuantity(bool& value);
    SessionResult SetPrintSingleQuantity(bool value);

    // ---- Taxes and day registers ------------------------------------------
    // rates: 2 * taxCount bytes of 16-bit little-endian rates (missing
    // bytes count as 0); taxType a TavroTaxType.
    SessionResult SetTaxRates(long programmingPassword, const std::string& rates, long taxType,
                              long taxCount);
    // Six sales, then six refund amounts.
    SessionResult DayRegisters(std::array<std::int32_t, 2 * kSessionTaxGroups>& amounts);
    // The rates are written as soon as they are read, even when the status
    // query for the tax type fails after them (`ratesRead` says so).
    SessionResult TaxRates(std::array<std::int32_t, kSessionTaxGroups>& rates, bool& ratesRead,
                           long& taxType);
    SessionResult TaxCount(long& count);

    // A precondition on its own, for a face whose operation has a part of
    // its own (the COM companions): RequireOpened, recorded.
    SessionResult RequireOpenedPort();
    // Ends such an operation with success (error code 0).
    SessionResult Succeed();

private:
    template <class Body>
    SessionResult Guarded(Body&& body) noexcept;
    SessionResult Outcome(SessionOutcome outcome) const;
    // The end of most operations: done with lastError 0, or failed.
    SessionOutcome Finish(bool succeeded);
    // One driver exchange judged with record and checkStatus.
    SessionOutcome FinishExchange(TavroDriverResult result);
    SessionResult DriverCommand(bool (RegisterSession::*check)(),
                                TavroDriverResult (TTavroDriver::*command)());
    SessionResult Connect(const char* method, long portNumber, long baudRate);
    SessionResult ItemLine(bool refund, const std::string& name, long taxNum, long price,
                           bool partial, long count, long article);
    SessionResult CashMovement(bool in, long sum);
    // The end of a receipt line (item, discount, comment): on success the
    // register has a receipt open.
    SessionOutcome ReceiptLine(TavroDriverResult result);
    SessionResult ReportWithPassword(TavroDriverResult (TTavroDriver::*report)(std::uint16_t),
                                     long password);
    SessionResult ReceiptText(bool header, const std::string& text);
    SessionResult MemoryCounter(std::string& value, std::uint16_t address,
                                std::string (*format)(std::uint8_t, std::uint8_t));

    // Each Require* check writes lastError in every case (0 when it passes).
    bool RequireOpened();
    bool RequireNoReceipt();
    bool RequireReceipt();
    bool RequireSalesReceipt();
    bool RequireRefundReceipt();
    bool RequireProtocolLevel(std::uint32_t level);
    // Refuses an argument the register would receive altered: writes
    // eTavroBadParam when `valid` is false, and nothing otherwise.
    bool RequireArgument(bool valid);

    // Turns the result of one exchange into lastError (when `record`);
    // returns whether the exchange counts as successful.
    bool ApplyDriverResult(TavroDriverResult result, bool record, bool checkStatus);
    bool ReadStatusRecord(bool record, StatusRecord& status);
    bool SyncReceipt(StatusRecord& status);
    bool PaperHoldsTheReceipt(const StatusRecord& status) const;
    // A quiet status query: follows the register when it has no receipt
    // open any more. drOk, or why the register did not say.
    TavroDriverResult QuietResync();
    bool HasClockAnswer(const std::string& digits);
    // The register's own evidence of a cash movement or a Z report, read
    // without touching lastError: drOk with the value, or why the register
    // did not say.
    TavroDriverResult QuietCashSum(std::int64_t& sum);
    TavroDriverResult QuietZReportCounter(std::uint16_t& counter);
    // Whether a request that failed with `result` may still have been
    // carried out, so that only the register's evidence can tell: a line
    // fault (the answer lost, damaged, late or not this request's), status
    // bits without an error byte, or an error byte with status bits.
    bool MayHaveBeenCarriedOut(TavroDriverResult result) const;
    // Reads `count` bytes of area 0x10 at `address`; a short answer is a
    // protocol error, never a partly filled value.
    bool ReadRegisterMemory(std::uint16_t address, std::uint8_t count, std::uint8_t* bytes);

    // Lines of the exchange log (SessionLogging.cpp).
    void LogFailure() const noexcept;
    void LogCall(const char* method, long portNumber = -1, long baudRate = -1) const noexcept;

    // Fields, in this order.
    long lastError = eTavroNoError;
    bool replyErrorWithStatus = false;
    TReceiptState receiptState = rsNone;
    TTavroDriver driver;
    bool printSingleQuantity = true;
    // Whether the register accepted a line of the receipt now open, and so
    // has a receipt of its own: BeginReceipt alone opens nothing there.
    bool registerHasReceipt = false;
};

} // namespace Tavro

// TTavroDriver: the protocol driver of the fiscal register on one serial
// port. Port layer, framed request/answer exchange and the register's
// command set.
//
// Rules every operation keeps:
// - it never throws and never retries; it returns a TavroDriverResult;
// - argument errors are reported before anything is sent, and then the
//   sequence number does not move;
// - texts are zero-terminated strings in Windows-1251; the driver converts
//   them to the register's code page 866 (ToDeviceText), whatever the
//   system's ANSI and OEM code pages are (TavroCodePages.h). A null text
//   pointer is refused with drBadParameter;
// - query outputs are the caller's own containers (std::vector, std::string),
//   which must be empty on entry (else drOutputInUse, nothing sent): a
//   caller cannot lose an earlier answer to a later one by accident.
//
// After every exchange StatusFlags(), ErrorCode() and ExtraStatus() give the
// three status bytes of the answer (0 when the answer did not get that far)
// and AnswerData() its data part.
//
// The driver reaches its platform only through what it is handed: the port
// (TavroPort.h), the clock (TavroClock.h) and the log file (TavroLogFile.h).
// When the exchange log is switched on (TavroLog.h), every exchange, open and
// close leaves a line there; writing it never changes a result.
//
// The driver is not thread-safe: one caller at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TavroClock.h"
#include "TavroLog.h"
#include "TavroLogFile.h"
#include "TavroPort.h"

class TavroRecordingLine;

enum TavroDriverResult : std::uint8_t {
    drOk = 0,
    drPortAlreadyOpen = 1,
    drPortNotOpen = 2,
    drPortOpenFailed = 3,
    drPortCloseFailed = 4,
    drPortSetupFailed = 5,
    drWriteFailed = 6,
    drBadAnswerStart = 7,
    drNak = 8,
    drDeviceBusy = 9,
    drSequenceMismatch = 10,
    drCommandMismatch = 11,
    drChecksumError = 12,
    drIncompleteAnswer = 13,
    drNoAnswer = 14,
    drDeviceError = 15,
    drStatusFlags = 16,
    drOutputInUse = 17,
    drTextTooLong = 18,
    drBadParameter = 19,
    drLevelTooLow = 20,
};

// Bits of status byte 1 of an answer (statusFlags): the type library's
// TavroStatusFlags (interface/VUDAdaza.idl) is their one definition.

// The status bytes of one answer as the register sent them, for tools that
// show the register's own error number beside the result.
struct TavroAnswerStatus {
    std::uint8_t command = 0;     // the command it answered
    std::uint8_t statusFlags = 0; // status byte 1 (TavroStatusFlags)
    std::uint8_t errorCode = 0;   // status byte 2: the register's error number
};

class TTavroDriver {
public:
    static constexpr std::size_t kAnswerCapacity = 1024;
    // Longest a register may keep one exchange alive with SYN bytes before
    // the driver gives up on it. The longest job of a register of this kind
    // is the full fiscal report by dates over its whole fiscal memory: some
    // 2000 closed days (five years of daily Z reports) of about six lines
    // each, 12,000 lines at the ten lines a second of its printer, about 20
    // minutes. Half as much again covers a slower printer; a register still
    // sending SYN after 30 minutes is stuck, and the till gets an answer
    // (busy when it never took the request up) instead of hanging.
    static constexpr std::uint32_t kKeepAliveLimitMs = 30u * 60u * 1000u;
    // Largest data part SendCommand accepts (the commands send at most 64).
    static constexpr std::uint32_t kMaxRequestData = 255;

    // Opens its lines through port, heads its log lines with clock's time and
    // writes them to logFile; all three must outlive the driver. Production
    // passes CreateTavroLinePort(), TavroSystemClock() and
    // TavroSystemLogFile().
    TTavroDriver(ITavroPort& port, ITavroClock& clock, ITavroLogFile& logFile);
    // The same, owning its port.
    TTavroDriver(std::unique_ptr<ITavroPort> port, ITavroClock& clock, ITavroLogFile& logFile);
    ~TTavroDriver();
    TTavroDriver(const TTavroDriver&) = delete;
    TTavroDriver& operator=(const TTavroDriver&) = delete;

    // ---- Port layer -------------------------------------------------------
    TavroDriverResult OpenPort(std::uint8_t portNumber, std::uint32_t baudRate);
    TavroDriverResult ClosePort();
    bool IsPortOpen() const;
    TavroDriverResult SetupPort(std::uint32_t baudRate);
    TavroDriverResult PurgePort(); // always drOk
    bool HasLevel(std::uint32_t level) const;
    void SetProtocolLevel(std::int32_t level);
    std::int32_t GetProtocolLevel() const;

    // ---- Exchange ---------------------------------------------------------
    // One complete exchange: advance the sequence, purge, write the stuffed
    // request, read and check the answer. data may be null when length is 0;
    // length above kMaxRequestData gives drBadParameter.
    TavroDriverResult SendCommand(std::uint8_t command, const std::uint8_t* data,
                                  std::uint32_t length);

    // ---- The answers, read-only ---------------------------------------------
    // The exchanges since MarkAnswers(): whether any request went out (the
    // port was open), and the status bytes of each answer that was taken
    // (the first kAnswerMarks of them, oldest first).
    static constexpr std::size_t kAnswerMarks = 16;
    void MarkAnswers();
    bool RequestedSinceMark() const { return requestedSinceMark_; }
    std::size_t AnswerCountSinceMark() const { return answerMarks_; }
    const TavroAnswerStatus& AnswerSinceMark(std::size_t index) const
    {
        return answersSinceMark_[index];
    }
    // The last answer taken (zeros when it did not get as far as its status).
    TavroAnswerStatus LastAnswer() const { return {lastCommand, statusFlags, errorCode}; }

    // The last exchange, in the register protocol's order: the sequence byte
    // of the request (14 before the first, which carries 15), its command,
    // the three status bytes of its answer and the answer's data part (empty
    // when the answer carried none or did not get that far).
    std::uint8_t SequenceNumber() const { return sequenceNumber; }
    std::uint8_t LastCommand() const { return lastCommand; }
    std::uint8_t StatusFlags() const { return statusFlags; } // TavroStatusFlags
    std::uint8_t ErrorCode() const { return errorCode; }     // the register's error number
    std::uint8_t ExtraStatus() const { return extraStatus; }
    std::vector<std::uint8_t> AnswerData() const
    {
        return std::vector<std::uint8_t>(answerData, answerData + answerLength);
    }
    std::uint8_t AnswerLength() const { return answerLength; }

    // ---- Exchange log -------------------------------------------------------
    // Every exchange, open and close is logged by the driver itself; these
    // let the layers above add their own events (calls, failures) to the
    // same lines, headed by this driver's port and speed. text is UTF-8.
    bool IsLogOn() const;
    void LogEvent(const std::string& text) const noexcept;

    // ---- Why the line failed ------------------------------------------------
    // What the port layer knows of the last failure of OpenPort or of the
    // last exchange, in English for the technician: the system's error of a
    // serial device, a refused or timed out connection, a name that did not
    // resolve, a malformed mapping, a far end in use by another client, a
    // connection that came back to another register. Empty when the last
    // OpenPort or exchange failed for no such reason, or did not fail.
    const std::string& LineFailure() const { return lineFailure_; }
    // How often the line was connected: once per OpenPort and once more each
    // time it connected again by itself (Revive). Between two connections
    // the register may have served somebody else, so what a caller learnt
    // of it holds only while this stays the same.
    std::uint32_t Connections() const { return connections_; }
    // How many exchanges met a fault of the line (nothing written, no
    // answer, a damaged, late or foreign one, or busy): the register may
    // have done one of them without the caller learning so.
    std::uint32_t LineFaults() const { return lineFaults_; }

    // ---- Receipt commands -------------------------------------------------
    // Item lines. quantity in units of 10^-decimals, at most 24 bits;
    // decimals 0..7; hideQuantity prints no quantity; price in the smallest
    // money unit; taxByte as the register expects it (group + 0x80); name cut
    // to 25 characters (50 at level 1 and above); article number 2 bytes
    // (4 at level 1 and above). A sale price of INT32_MIN, a count or an
    // article beyond its field: drBadParameter (ArgumentRanges.h).
    TavroDriverResult SaleItem(std::uint32_t quantity, std::uint8_t decimals, bool hideQuantity,
                               std::int32_t price, std::uint8_t taxByte, const char* name,
                               std::uint32_t article);
    TavroDriverResult RefundItem(std::uint32_t quantity, std::uint8_t decimals, bool hideQuantity,
                                 std::int32_t price, std::uint8_t taxByte, const char* name,
                                 std::uint32_t article);
    // kind: payment type (bits 0-1 sent); payAll sets bit 31 of the sum;
    // comment at most 14 characters (else drBadParameter).
    TavroDriverResult Payment(std::uint8_t kind, std::uint32_t sum, bool payAll,
                              const char* comment);
    // Text cut to 27 characters.
    TavroDriverResult PrintComment(const char* text, bool refundReceipt);
    // Level 1 and above. Comment at most 25 characters (else drTextTooLong).
    TavroDriverResult Discount(std::uint8_t kind, std::uint32_t value, const char* comment);
    TavroDriverResult CashIn(std::int32_t sum);
    TavroDriverResult CashOut(std::int32_t sum);
    // Header line when header is true, footer line otherwise; at most 36
    // characters (else drTextTooLong).
    TavroDriverResult SetReceiptText(bool header, const char* text);
    TavroDriverResult CancelReceipt();
    TavroDriverResult ToggleNonFiscal();
    TavroDriverResult PrintReceiptCopy();

    // ---- Queries ----------------------------------------------------------
    // Status answer: whatever the result, a copy of the answer data (when
    // there is any) is handed back.
    TavroDriverResult GetStatus(std::vector<std::uint8_t>& output);
    // The three below hand their data back on drOk and also on
    // drStatusFlags (status bits without an error byte: the data are whole).
    // Six digits of the register's three BCD bytes in the order received;
    // fewer than three data bytes give drIncompleteAnswer.
    TavroDriverResult GetDate(std::string& output);
    TavroDriverResult GetTime(std::string& output);
    // area 0x10..0x18 or 0xC0..0xC4, count 1..127. With data: a copy of the
    // answer data; output stays empty on every other path.
    TavroDriverResult ReadMemory(std::uint16_t address, std::uint8_t area, std::uint8_t count,
                                 std::vector<std::uint8_t>& output);
    // Zeroed and filled with up to 8 answer bytes; untouched otherwise.
    TavroDriverResult GetCashSum(std::array<std::uint8_t, 8>& output);

    // ---- Clock ------------------------------------------------------------
    // digits: at least six decimal digits; the first six are sent as three
    // BCD bytes (HHMMSS for the time, DDMMYY for the date). Fewer than six
    // characters or a non-digit among the first six: drBadParameter.
    TavroDriverResult SetTime(const char* digits);
    TavroDriverResult SetDate(const char* digits);

    // ---- Reports ----------------------------------------------------------
    TavroDriverResult PrintXReport(std::uint16_t reportPassword);
    TavroDriverResult PrintZReport(std::uint16_t reportPassword);
    TavroDriverResult PrintArtZReport(std::uint16_t reportPassword);
    TavroDriverResult PrintArtXReport(std::uint16_t reportPassword); // level 1
    // Dates as six digits (same check as SetTime).
    TavroDriverResult PrintShortDateReport(std::uint16_t reportPassword, const char* firstDate,
                                           const char* lastDate);
    TavroDriverResult PrintFullDateReport(std::uint16_t reportPassword, const char* firstDate,
                                          const char* lastDate);
    TavroDriverResult PrintNumberReport(std::uint16_t reportPassword, std::uint16_t firstNumber,
                                        std::uint16_t lastNumber);

    // ---- Passwords, cashiers, taxes ----------------------------------------
    // Passwords of 8 bits (above 0xFF: drBadParameter), sent as two 4-bit
    // halves.
    TavroDriverResult ChangePassword(std::uint16_t oldPassword, std::uint16_t newPassword,
                                     std::uint8_t owner);
    // Name cut to 15 characters; an empty name unregisters the cashier.
    TavroDriverResult SetCashier(std::uint8_t number, std::uint16_t password, const char* name);
    // rates: 2 * rateCount bytes, sent as passed. rateCount 1..6, decimals
    // 0..7. At level 1 and above the last rate is not sent.
    TavroDriverResult SetTaxRates(std::uint16_t programmingPassword, std::uint8_t rateCount,
                                  const std::uint8_t* rates, std::uint8_t decimals,
                                  bool taxIncluded);

    // ---- Display, drawer, settings ------------------------------------------
    // Text cut to 20 characters; alignRight moves a shorter text to the right
    // end of a 20-character field.
    TavroDriverResult DisplayText(bool header, const char* text, bool alignRight);
    TavroDriverResult OpenDrawer();
    TavroDriverResult Feed();
    TavroDriverResult PrintVersion();
    TavroDriverResult ToggleOnlineMode();    // level 1
    TavroDriverResult ToggleRecSumDisplay(); // level 1
    // Level 1. 9600, 19200 or 38400. On drOk the port is set to the new rate;
    // if that fails the result is drPortSetupFailed (the register already runs
    // at the new rate, the port stays open).
    TavroDriverResult SetBaudRate(std::uint32_t baudRate);

private:
    // ---- State, in the register protocol's order ----------------------------
    std::uint8_t sequenceNumber = 14; // the first request carries 15
    std::uint8_t lastCommand = 0;
    std::uint8_t statusFlags = 0; // TavroStatusFlags of the last answer
    std::uint8_t errorCode = 0;   // register error number of the last answer
    std::uint8_t extraStatus = 0;
    std::uint8_t answerData[kAnswerCapacity] = {};
    std::uint8_t answerLength = 0;
    VUDAdazaLog log;
    std::int32_t protocolLevel = 1;

    // The exchange itself; SendCommand adds its log line.
    TavroDriverResult Exchange(std::uint8_t command, const std::uint8_t* data,
                               std::uint32_t length);
    TavroDriverResult ReceiveAnswer();
    TavroDriverResult LoggedExchange(std::uint8_t command, const std::uint8_t* data,
                                     std::uint32_t length);
    TavroDriverResult OpenLine(std::uint8_t portNumber, std::uint32_t baudRate);
    TavroDriverResult SendText(std::uint8_t command, const std::uint8_t* prefix,
                               std::uint32_t prefixLength, const char* text, std::size_t textLimit,
                               const std::uint8_t* suffix, std::uint32_t suffixLength);
    TavroDriverResult SendItem(std::uint8_t command, std::uint32_t quantity, std::uint8_t decimals,
                               bool hideQuantity, std::uint32_t priceBits, std::uint8_t taxByte,
                               const char* name, std::uint32_t article);
    TavroDriverResult SendSixDigits(std::uint8_t command, const char* digits);
    TavroDriverResult SendDateReport(std::uint8_t command, std::uint16_t reportPassword,
                                     const char* firstDate, const char* lastDate);
    TavroDriverResult SendPassword(std::uint8_t command, std::uint16_t password);
    TavroDriverResult GetSixDigits(std::uint8_t command, std::string& output);
    TavroDriverResult CheckCommon(bool needsLevel1) const;

    std::unique_ptr<ITavroPort> ownedPort_;
    ITavroPort* port_;
    ITavroClock* clock_;
    // The open line (null while the port is closed), behind the recording
    // that keeps the bytes of an exchange for the log.
    std::unique_ptr<TavroRecordingLine> line_;
    // A line that connected again (Revive) reaches whatever answers at the
    // address now: before anything else is sent, the register there must
    // give the serial number that the first status answer after OpenPort
    // gave. Until one does, every exchange is refused.
    TavroDriverResult IdentifyRevivedLine();
    void NoteIdentity(const std::uint8_t* data, std::size_t length);
    std::string identity_;    // serial number of the register this port was opened to
    bool unverified_ = false; // a revived line whose register is not identified yet
    bool identifying_ = false;
    std::uint32_t connections_ = 0;
    std::uint32_t lineFaults_ = 0;
    std::string lineFailure_;
    bool requestedSinceMark_ = false;
    TavroAnswerStatus answersSinceMark_[kAnswerMarks] = {};
    std::size_t answerMarks_ = 0;
};

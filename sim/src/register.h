// The register itself: executes one request against its state, prints on
// the tape and gives the answer's status bytes and data.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "bytes.h"
#include "state.h"
#include "tape.h"

namespace tavro_sim {

struct Reply {
    std::uint8_t status1 = 0;
    std::uint8_t error = 0;
    std::uint8_t status3 = 0;
    Bytes data;
    int busyMs = 0;            // printing time: SYN bytes keep the line alive
    std::uint32_t newBaud = 0; // switch the line once the answer is out
};

// Status byte 1 bits.
constexpr std::uint8_t kStatusNotReady = 0x01;
constexpr std::uint8_t kStatusPaperOut = 0x02;
constexpr std::uint8_t kStatusFiscalMemory = 0x04; // no room for another Z report
constexpr std::uint8_t kStatusSessionTooLong = 0x20;

struct RegisterSettings {
    std::string firmware = "ЖМ-01"; // UTF-8; empty: the status answer carries no version
    std::string serialNumber = "ТС00000001";
    std::string fiscalNumber = "3600000001";
    bool fiscalMode = false;
    std::uint8_t progPassword = 0;
    std::uint8_t repPassword = 0;
    int reportMs = 600;   // how long a report takes to print
    int fiscalMemory = 0; // room for this many Z reports; 0: more than a day can need
};

// A session older than this refuses registrations until a Z report.
constexpr std::int64_t kSessionSeconds = 24 * 3600;

// Protocol level of a firmware text (code page 866 bytes).
int LevelOfFirmware(const Bytes& firmware, bool present);

class Register {
public:
    using HostClock = std::function<std::time_t()>;

    Register(const RegisterSettings& settings, Tape& tape, HostClock clock = nullptr);

    // One valid request. Never throws on any data.
    Reply Handle(std::uint8_t cmd, const Bytes& data);

    // Status byte 1 the register shows right now.
    std::uint8_t StatusBits() const;

    RegisterState& State() { return s; }
    // After the state was read back from its file: a receipt open before
    // the restart is collected for its copy from here on.
    void Resumed();
    const RegisterState& State() const { return s; }

    // Register time as local calendar time.
    std::tm Now() const;
    std::int64_t NowSeconds() const; // register time, seconds since 1970
    void SetClock(const std::tm& wanted);
    // Moves the register clock on (or back) by this many seconds.
    void ShiftClock(std::int64_t seconds) { s.clockOffset += seconds; }

    // The session began more than 24 hours ago by the register clock.
    bool SessionExpired() const;
    bool FiscalMemoryFull() const;

    std::string ClockText() const; // 2026-12-22T12:00:00, one word

    // One line "key=value ..." describing the state, for the control channel.
    std::string Describe() const;

    // Name of a command code, "" for codes the register does not know.
    static const char* CommandName(std::uint8_t cmd);

private:
    struct Command;
    static const Command* Find(std::uint8_t cmd);

    // Queries (query_commands.cpp).
    Reply GetStatus(const Bytes& d);
    Reply GetDate(const Bytes& d);
    Reply SetDate(const Bytes& d);
    Reply GetTime(const Bytes& d);
    Reply SetTime(const Bytes& d);
    Reply ReadMemory(const Bytes& d);
    Reply GetCashSum(const Bytes& d);

    // Receipts (receipt_commands.cpp).
    Reply SaleItem(const Bytes& d);
    Reply RefundItem(const Bytes& d);
    Reply Item(const Bytes& d, ReceiptKind kind);
    Reply PrintComment(const Bytes& d);
    Reply Discount(const Bytes& d);
    Reply Payment(const Bytes& d);
    Reply CancelReceipt(const Bytes& d);
    Reply ReceiptCopy(const Bytes& d);
    Reply ToggleNonFiscal(const Bytes& d);
    Reply CashIn(const Bytes& d);
    Reply CashOut(const Bytes& d);

    // Reports (report_commands.cpp).
    Reply XReport(const Bytes& d);
    Reply ZReport(const Bytes& d);
    Reply ArtXReport(const Bytes& d);
    Reply ArtZReport(const Bytes& d);
    Reply ShortDateReport(const Bytes& d);
    Reply FullDateReport(const Bytes& d);
    Reply DateReport(const Bytes& d, bool full);
    Reply NumberReport(const Bytes& d);
    Reply PrintVersion(const Bytes& d);

    // Settings and peripherals (setting_commands.cpp).
    Reply ChangePassword(const Bytes& d);
    Reply SetCashier(const Bytes& d);
    Reply SetTaxRates(const Bytes& d);
    Reply SetReceiptText(const Bytes& d);
    Reply DisplayText(const Bytes& d);
    Reply OpenDrawer(const Bytes& d);
    Reply Feed(const Bytes& d);
    Reply ToggleOnlineMode(const Bytes& d);
    Reply ToggleRecSumDisplay(const Bytes& d);
    Reply SetBaudRate(const Bytes& d);

    // Shared pieces.
    static Reply Error(std::uint8_t error);
    std::uint8_t ReceiptOpenError() const; // 38 or 37 by the kind open
    bool CheckReportPassword(const Bytes& d, Reply& refusal) const;
    bool CanPrint(Reply& refusal) const;
    int Today() const; // yyyymmdd of the register clock
    std::string DateTimeText() const;
    void OpenDay();
    void StartSession(); // the first receipt or cash operation of the day
    // Refusal of a registration once the session is over: error 41 (a Z
    // report first), beside the status bit that says why.
    bool CanRegister(Reply& refusal) const;
    void PrintReceiptHeader(ReceiptKind kind);
    void PrintTotals(const Amounts& sales, const Amounts& refunds);
    // Each group's turnover and its tax, both named as what they are.
    void PrintGroups(const Amounts& turnover, bool everyGroup);
    std::int64_t TaxOf(int group, std::int64_t turnover) const;
    void CloseReceipt(std::int64_t change);
    int TaxGroups() const { return s.level >= 1 ? 5 : 6; }

    RegisterState s;
    Tape& tape;
    HostClock hostClock;
    int reportMs;
    int fiscalMemoryRoom;
};

// A day of the Gregorian calendar: 30 February or 31 April is none, where
// the C library would quietly move it into the next month.
bool IsCalendarDate(int day, int month, int year);

} // namespace tavro_sim

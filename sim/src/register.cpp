#include "register.h"

#include <sstream>

#include "device_errors.h"
#include "oem866.h"

namespace tavro_sim {

// The cashier shuts the drawer this long after it sprang open.
constexpr std::time_t kDrawerOpenSeconds = 5;

// One row of the command table. The handler gets the raw data bytes, so it has to check their
// length itself before reading them.
struct Register::Command {
    std::uint8_t code;
    const char* name;
    int level; // lowest protocol level that knows the command
    Reply (Register::*run)(const Bytes&);
};

// Null for gaps in the table such as 0x13 or 0x22. The table is static, so the returned pointer
// stays valid. The level is not checked here, which is why CommandName can name 0x23 even on a
// level-0 register.
const Register::Command* Register::Find(std::uint8_t cmd)
{
    // Codes missing here are unknown to the register.
    static const Command table[] = {
        {0x00, "GetStatus", 0, &Register::GetStatus},
        {0x01, "GetDate", 0, &Register::GetDate},
        {0x02, "SetDate", 0, &Register::SetDate},
        {0x03, "GetTime", 0, &Register::GetTime},
        {0x04, "SetTime", 0, &Register::SetTime},
        {0x05, "ChangePassword", 0, &Register::ChangePassword},
        {0x06, "SetCashier", 0, &Register::SetCashier},
        {0x07, "PrintArtZReport", 0, &Register::ArtZReport},
        {0x08, "RefundItem", 0, &Register::RefundItem},
        {0x09, "PrintXReport", 0, &Register::XReport},
        {0x0A, "PrintArtXReport", 1, &Register::ArtXReport},
        {0x0B, "PrintComment", 0, &Register::PrintComment},
        {0x0C, "ToggleNonFiscal", 0, &Register::ToggleNonFiscal},
        {0x0D, "PrintZReport", 0, &Register::ZReport},
        {0x0E, "Feed", 0, &Register::Feed},
        {0x0F, "CancelReceipt", 0, &Register::CancelReceipt},
        {0x10, "CashIn", 0, &Register::CashIn},
        {0x11, "PrintShortDateReport", 0, &Register::ShortDateReport},
        {0x12, "SaleItem", 0, &Register::SaleItem},
        {0x14, "Payment", 0, &Register::Payment},
        {0x17, "SetReceiptText", 0, &Register::SetReceiptText},
        {0x18, "CashOut", 0, &Register::CashOut},
        {0x19, "SetTaxRates", 0, &Register::SetTaxRates},
        {0x1A, "PrintFullDateReport", 0, &Register::FullDateReport},
        {0x1B, "DisplayText", 0, &Register::DisplayText},
        {0x1C, "ReadMemory", 0, &Register::ReadMemory},
        {0x1D, "OpenDrawer", 0, &Register::OpenDrawer},
        {0x1E, "PrintReceiptCopy", 0, &Register::ReceiptCopy},
        {0x1F, "PrintNumberReport", 0, &Register::NumberReport},
        {0x20, "PrintVersion", 0, &Register::PrintVersion},
        {0x21, "GetCashSum", 0, &Register::GetCashSum},
        {0x23, "Discount", 1, &Register::Discount},
        {0x24, "ToggleOnlineMode", 1, &Register::ToggleOnlineMode},
        {0x25, "ToggleRecSumDisplay", 1, &Register::ToggleRecSumDisplay},
        {0x26, "SetBaudRate", 1, &Register::SetBaudRate},
    };
    for (const Command& c : table)
        if (c.code == cmd) return &c;
    return nullptr;
}

const char* Register::CommandName(std::uint8_t cmd)
{
    const Command* c = Find(cmd);
    return c ? c->name : "";
}

// Compares whole byte strings: each known text is five bytes in code page 866, so a shorter,
// longer or differently padded one falls through to level 0.
int LevelOfFirmware(const Bytes& firmware, bool present)
{
    if (!present) return 0;
    // ЖМ-01 and ЖМ-02 know the level-1 commands, ЖК-01 is level 2.
    static const Bytes level1a = Utf8ToOem("ЖМ-01");
    static const Bytes level1b = Utf8ToOem("ЖМ-02");
    static const Bytes level2 = Utf8ToOem("ЖК-01");
    if (firmware == level1a || firmware == level1b) return 1;
    if (firmware == level2) return 2;
    return 0;
}

Register::Register(const RegisterSettings& settings, Tape& tape, HostClock clock)
    : tape(tape), hostClock(clock ? std::move(clock) : [] { return std::time(nullptr); }),
      reportMs(settings.reportMs), fiscalMemoryRoom(settings.fiscalMemory)
{
    // Must be taken from the setting, not from s.firmware: after the padding below, even an empty
    // text is five bytes long.
    s.firmwareInStatus = !settings.firmware.empty();
    s.firmware = Utf8ToOem(settings.firmware);
    // Exactly five bytes from here on: a longer text is cut and a shorter one filled with zeros,
    // which PrintVersion strips again.
    s.firmware.resize(5, 0);
    s.level = LevelOfFirmware(s.firmware, s.firmwareInStatus);
    s.serialNumber = settings.serialNumber;
    s.fiscalNumber = settings.fiscalNumber;
    s.fiscalMode = settings.fiscalMode;
    s.progPassword = settings.progPassword;
    s.repPassword = settings.repPassword;
}

void Register::Resumed()
{
    if (s.receipt.kind != ReceiptKind::None) tape.StartCapture();
}

std::int64_t Register::NowSeconds() const
{
    return static_cast<std::int64_t>(hostClock()) + s.clockOffset;
}

// The register's clock reaches 2099, past the end of a 32-bit time_t in
// 2038 (the 32-bit Windows program's): the conversions take 64 bits there.
std::tm Register::Now() const
{
    std::tm out{};
#ifdef _WIN32
    const __time64_t t = static_cast<__time64_t>(NowSeconds());
    _localtime64_s(&out, &t);
#else
    const std::time_t t = static_cast<std::time_t>(NowSeconds());
    localtime_r(&t, &out);
#endif
    return out;
}

void Register::SetClock(const std::tm& wanted)
{
    std::tm copy = wanted;
    copy.tm_isdst = -1;
#ifdef _WIN32
    const std::int64_t target = static_cast<std::int64_t>(_mktime64(&copy));
#else
    const std::int64_t target = static_cast<std::int64_t>(std::mktime(&copy));
#endif
    s.clockOffset = target - static_cast<std::int64_t>(hostClock());
}

// Year, month and day in one number, so dates compare as integers: 22 December 2026 gives 2026 *
// 10000 + 12 * 100 + 22 = 20261222.
int Register::Today() const
{
    std::tm t = Now();
    return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

std::string Register::DateTimeText() const
{
    std::tm t = Now();
    char buf[80];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::string Register::ClockText() const
{
    std::tm t = Now();
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::uint8_t Register::StatusBits() const
{
    std::uint8_t bits = 0;
    if (s.paperOut) bits |= kStatusPaperOut;
    // The stored flag raises the bit by itself, whatever the clock says; CanRegister looks at the
    // clock alone.
    if (s.sessionTooLong || SessionExpired()) bits |= kStatusSessionTooLong;
    return bits;
}

bool Register::SessionExpired() const
{
    // A start of 0 means no session. The limit itself counts as expired: a session begun at 1000
    // still runs at 87399 and is over at 87400.
    return s.day.sessionStartedAt != 0 && NowSeconds() - s.day.sessionStartedAt >= kSessionSeconds;
}

bool Register::FiscalMemoryFull() const
{
    // Room of 0 or less means no limit. With room for 2, the second stored Z report makes the
    // memory full and the third is refused.
    return fiscalMemoryRoom > 0 &&
           s.fiscalMemory.size() >= static_cast<std::size_t>(fiscalMemoryRoom);
}

bool Register::CanRegister(Reply& refusal) const
{
    // Refused with an error byte: the status bit alone would say the
    // register carried the request out in the state it shows.
    if (SessionExpired()) {
        refusal = Error(kErrZReportNeeded);
        return false;
    }
    return true;
}

Reply Register::Handle(std::uint8_t cmd, const Bytes& data)
{
    // No timer closes the drawer: it is checked when a request arrives, so the state can say open
    // for longer than the limit while the line is quiet. The time is the host's, so setting the
    // register clock does not move it.
    if (s.drawerOpen && hostClock() - s.drawerOpenedAt >= kDrawerOpenSeconds) s.drawerOpen = false;
    const Command* c = Find(cmd);
    // A command above the register's level gets the same error as an unknown code, so 0x23 on a
    // level-0 register is refused without running.
    Reply r = (!c || c->level > s.level) ? Error(kErrUnknownCommand) : (this->*(c->run))(data);
    r.status1 |= StatusBits();
    // A full fiscal memory shows in the status query and beside the Z
    // report it refuses; on every other answer the bit would fail sales
    // that the register still makes.
    if (FiscalMemoryFull() && (cmd == 0x00 || (cmd == 0x0D && r.error == kErrFiscalMemoryFull)))
        r.status1 |= kStatusFiscalMemory;
    return r;
}

Reply Register::Error(std::uint8_t error)
{
    Reply r;
    r.error = error;
    return r;
}

// Meant for an open receipt: with none open it would still name a sales receipt.
std::uint8_t Register::ReceiptOpenError() const
{
    return s.receipt.kind == ReceiptKind::Refund ? kErrRefundReceiptOpen : kErrSalesReceiptOpen;
}

// The reply is written only on refusal, so a handler can pass the one it is building and carry on
// with it.
bool Register::CanPrint(Reply& refusal) const
{
    if (s.paperOut) {
        refusal = Error(kErrPaperOut);
        return false;
    }
    return true;
}

// Reads the start of the data, so the caller must have checked the length first.
bool Register::CheckReportPassword(const Bytes& d, Reply& refusal) const
{
    // The password is stored in 8 bits; a 16-bit value above 255 never matches.
    if (Le16(d, 0) != s.repPassword) {
        refusal = Error(kErrWrongPassword);
        return false;
    }
    return true;
}

void Register::OpenDay()
{
    s.day.open = true;
}

// Later calls in the same session keep the first start time, so the 24 hours count from the first
// operation and not from the latest.
void Register::StartSession()
{
    // A clock set to 1970 would read as "no session": one second on.
    if (s.day.sessionStartedAt == 0) s.day.sessionStartedAt = NowSeconds() ? NowSeconds() : 1;
}

// Spaces part the pairs, so a value must not contain one; that is why the time comes from
// ClockText, with its T, and not from DateTimeText. Group amounts are joined by commas for the
// same reason.
std::string Register::Describe() const
{
    const char* kind = s.receipt.kind == ReceiptKind::Sales    ? "sales"
                       : s.receipt.kind == ReceiptKind::Refund ? "refund"
                                                               : "none";
    std::ostringstream o;
    o << "receipt=" << kind << " total=" << s.receipt.Total() << " paid=" << s.receipt.paid
      << " cash=" << s.cash << " level=" << s.level << " baud=" << s.baud
      << " sales_number=" << s.lastSalesNumber << " refund_number=" << s.lastRefundNumber
      << " z_next=" << s.nextZNumber << " day_open=" << (s.day.open ? 1 : 0)
      << " clock=" << ClockText() << " session_start=" << s.day.sessionStartedAt
      << " z_reports=" << s.fiscalMemory.size();
    o << " sales=";
    for (int g = 0; g < kGroups; ++g) o << (g ? "," : "") << s.day.sales[g];
    o << " refunds=";
    for (int g = 0; g < kGroups; ++g) o << (g ? "," : "") << s.day.refunds[g];
    o << " cash_in=" << s.day.cashIn << " cash_out=" << s.day.cashOut
      << " drawer=" << (s.drawerOpen ? "open" : "closed")
      << " paper=" << (s.paperOut ? "out" : "ok") << " fiscal=" << (s.fiscalMode ? 1 : 0)
      << " nonfiscal=" << (s.nonFiscal ? 1 : 0) << " online=" << (s.onlineMode ? 1 : 0)
      << " recsum=" << (s.recSumDisplay ? 1 : 0);
    return o.str();
}

bool IsCalendarDate(int day, int month, int year)
{
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int limit = days[month - 1] - (month == 2 && !leap ? 1 : 0);
    return day <= limit;
}

} // namespace tavro_sim

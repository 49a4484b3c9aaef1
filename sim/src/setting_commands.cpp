// Passwords, cashiers, tax table, receipt texts, display, drawer, modes, line speed.
#include "device_errors.h"
#include "oem866.h"
#include "register.h"

namespace tavro_sim {

namespace {

// True when each listed byte is 0..15, so that two of them pack into one password byte. The
// positions are not checked against the size of d, so callers test the length first.
bool Nibbles(const Bytes& d, std::initializer_list<std::size_t> at)
{
    for (std::size_t i : at)
        if (d[i] > 15) return false;
    return true;
}

} // namespace

// Takes the old password as two halves, the owner, then the new password as two halves. Nothing is
// stored until length, values, owner and old password have all passed.
Reply Register::ChangePassword(const Bytes& d)
{
    if (d.size() != 5) return Error(kErrBadLength);
    if (!Nibbles(d, {0, 1, 3, 4})) return Error(kErrBadValue);
    // The low half comes first: bytes 1 and 2 make 0x21.
    const std::uint8_t oldPass = static_cast<std::uint8_t>(d[0] | d[1] << 4);
    const std::uint8_t newPass = static_cast<std::uint8_t>(d[3] | d[4] << 4);
    const int owner = d[2];
    std::uint8_t* stored = nullptr;
    std::string whose;
    if (owner == kProgrammingOwner) {
        stored = &s.progPassword;
        whose = "ПРОГРАММИРОВАНИЯ";
    } else if (owner == kReportOwner) {
        stored = &s.repPassword;
        whose = "ОТЧЕТОВ";
    } else if (owner >= kFirstCashier && owner <= kLastCashier) {
        if (!s.cashiers[owner].registered) return Error(kErrModeDenied);
        stored = &s.cashiers[owner].password;
        whose = "КАССИРА " + std::to_string(owner);
    } else {
        return Error(kErrBadValue);
    }
    if (*stored != oldPass) return Error(kErrWrongPassword);
    *stored = newPass;
    tape.Line("ПАРОЛЬ " + whose + " ИЗМЕНЕН");
    return {};
}

// Takes two password halves, the cashier number, the name length and the name. For a registered
// cashier the password must match; for a free number the one sent becomes the password. An empty
// name removes the cashier.
Reply Register::SetCashier(const Bytes& d)
{
    if (d.size() < 4) return Error(kErrBadLength);
    const std::size_t n = d[3];
    if (d.size() != 4 + n) return Error(kErrBadLength);
    const int number = d[2];
    if (!Nibbles(d, {0, 1}) || number < kFirstCashier || number > kLastCashier)
        return Error(kErrBadValue);
    if (n > 15) return Error(kErrTextTooLong);
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    const std::uint8_t pass = static_cast<std::uint8_t>(d[0] | d[1] << 4);
    Cashier& c = s.cashiers[number];
    if (c.registered && c.password != pass) return Error(kErrWrongPassword);
    if (n == 0) {
        if (!c.registered) return Error(kErrModeDenied);
        c = Cashier{};
        tape.Line("КАССИР " + std::to_string(number) + " УДАЛЕН");
        return {};
    }
    c.registered = true;
    c.password = pass;
    c.name = OemToUtf8(Bytes(d.begin() + 4, d.end()));
    tape.Line("КАССИР " + std::to_string(number) + ": " + c.name);
    return {};
}

// Takes the programming password in two bytes, the count k, k rates of two bytes and a flag byte,
// 2k + 4 bytes in all. With k = 2 that is 8 bytes, the flags in d[7].
Reply Register::SetTaxRates(const Bytes& d)
{
    if (d.size() < 3) return Error(kErrBadLength);
    const int k = d[2];
    if (d.size() != static_cast<std::size_t>(2 * k + 4)) return Error(kErrBadLength);
    if (Le16(d, 0) != s.progPassword) return Error(kErrWrongPassword);
    if (k < 1 || k > TaxGroups()) return Error(kErrBadValue);
    // All rates are checked before any is stored, so a bad one leaves the table as it was.
    for (int i = 0; i < k; ++i)
        if (Le16(d, 3 + 2 * static_cast<std::size_t>(i)) > 9999) return Error(kErrBadValue);
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    // The day's totals are kept per group without a rate, so the rates must not change while the
    // day is open.
    if (s.day.open) return Error(kErrZReportNeeded);
    const std::uint8_t flags = d[3 + 2 * static_cast<std::size_t>(k)];
    // Groups past k are set to 0 rather than left alone: sending two rates clears the other four.
    for (int g = 0; g < kGroups; ++g)
        s.rates[g] = g < k ? Le16(d, 3 + 2 * static_cast<std::size_t>(g)) : 0;
    // Flags of 0x12 give two decimals and tax on top of the price.
    s.rateDecimals = flags & 0x07;
    s.turnoverTax = (flags & 0x10) != 0;
    tape.Rule('=');
    tape.Centered("НАЛОГОВЫЕ СТАВКИ");
    for (int g = 0; g < k; ++g) tape.Pair("  СТАВКА " + GroupLetter(g), Rate(s.rates[g]));
    tape.Line(s.turnoverTax ? "НАЛОГ СВЕРХ ЦЕНЫ" : "НАЛОГ ВКЛЮЧЕН В ЦЕНУ");
    tape.Rule('=');
    return {};
}

// The limit counts bytes of code page 866, before the conversion to UTF-8. An empty text clears
// the header or footer.
Reply Register::SetReceiptText(const Bytes& d)
{
    if (d.size() < 2) return Error(kErrBadLength);
    const std::size_t n = d[1];
    if (d.size() != 2 + n) return Error(kErrBadLength);
    if (d[0] > 1) return Error(kErrBadValue);
    if (n > 36) return Error(kErrTextTooLong);
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    (d[0] == 0 ? s.header : s.footer) = OemToUtf8(Bytes(d.begin() + 2, d.end()));
    return {};
}

Reply Register::DisplayText(const Bytes& d)
{
    if (d.size() < 2) return Error(kErrBadLength);
    const std::size_t n = d[1];
    if (d.size() != 2 + n) return Error(kErrBadLength);
    if (d[0] > 1) return Error(kErrBadValue);
    if (n > 20) return Error(kErrTextTooLong);
    std::string& line = s.display[d[0]];
    line = OemToUtf8(Bytes(d.begin() + 2, d.end()));
    // Not paper, but shown with it so the customer's view can be followed.
    tape.Line(std::string("[дисплей ") + (d[0] == 0 ? "1" : "2") + "] |" + line + "|");
    return {};
}

// Stamped with host time, so setting the register's clock does not shift it.
Reply Register::OpenDrawer(const Bytes& d)
{
    if (!d.empty()) return Error(kErrBadLength);
    s.drawerOpen = true;
    s.drawerOpenedAt = hostClock();
    tape.Line("[ящик открыт]");
    return {};
}

Reply Register::Feed(const Bytes& d)
{
    if (!d.empty()) return Error(kErrBadLength);
    Reply r;
    if (!CanPrint(r)) return r;
    tape.Line("");
    return r;
}

// The request carries no wanted value, so sending it twice restores the old mode.
Reply Register::ToggleOnlineMode(const Bytes& d)
{
    if (!d.empty()) return Error(kErrBadLength);
    s.onlineMode = !s.onlineMode;
    return {};
}

Reply Register::ToggleRecSumDisplay(const Bytes& d)
{
    if (!d.empty()) return Error(kErrBadLength);
    s.recSumDisplay = !s.recSumDisplay;
    return {};
}

// Changes only the register's own setting. The line follows through newBaud, which Session passes
// on and ServeLine applies after the answer.
Reply Register::SetBaudRate(const Bytes& d)
{
    if (d.size() != 1) return Error(kErrBadLength);
    static const std::uint32_t rates[] = {9600, 19200, 38400};
    if (d[0] > 2) return Error(kErrBadValue);
    Reply r;
    r.newBaud = rates[d[0]];
    s.baud = r.newBaud;
    return r;
}

} // namespace tavro_sim

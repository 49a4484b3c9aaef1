// Status, clock, memory and cash sum.
#include "device_errors.h"
#include "memory_map.h"
#include "oem866.h"
#include "register.h"

namespace tavro_sim {

namespace {

// A fixed-width text; a shorter one ends in zero bytes, where readers stop.
void PutText(Bytes& out, const std::string& utf8, std::size_t width)
{
    Bytes t = Utf8ToOem(utf8);
    // Also cuts a text that is too long. The width counts bytes after conversion, not bytes of
    // UTF-8.
    t.resize(width, 0);
    out.insert(out.end(), t.begin(), t.end());
}

void PutCounted(Bytes& out, const std::string& utf8)
{
    Bytes t = Utf8ToOem(utf8);
    // The length goes out as a single byte, so 255 is the most it can announce.
    if (t.size() > 255) t.resize(255);
    out.push_back(static_cast<std::uint8_t>(t.size()));
    out.insert(out.end(), t.begin(), t.end());
}

} // namespace

// The reply starts with a part of fixed size: 2 flag bytes, 10 of serial number, 9 of date, 5 of
// clock and 10 of fiscal number. The counted texts therefore start at offset 36, and a change of
// any width shifts them for the reader.
Reply Register::GetStatus(const Bytes& d)
{
    if (!d.empty()) return Error(kErrBadLength);
    Reply r;
    std::uint8_t s0 = 0;
    // Two flags are inverted: 0x04 is set while the drawer is not open, and 0x80 while
    // recSumDisplay is off. With the drawer closed, the day open and the other conditions unmet,
    // s0 is 0x04 + 0x20 = 0x24.
    if (!s.drawerOpen) s0 |= 0x04;
    if (s.turnoverTax) s0 |= 0x10;
    if (s.day.open) s0 |= 0x20; // set until the day is closed by a Z report
    if (s.receipt.kind != ReceiptKind::None) s0 |= 0x40;
    if (!s.recSumDisplay) s0 |= 0x80;
    std::uint8_t s1 = 0;
    if (s.fiscalMode) s1 |= 0x10;
    if (s.onlineMode) s1 |= 0x40;
    r.data = {s0, s1};

    std::tm t = Now();
    char date[40];
    std::snprintf(date, sizeof date, "%02d.%02d.%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
    PutText(r.data, s.serialNumber, 10);
    PutText(r.data, std::string(" ") + date, 9);
    for (int v : {t.tm_mday, t.tm_mon + 1, t.tm_year % 100, t.tm_hour, t.tm_min})
        r.data.push_back(ToBcd(v));
    PutText(r.data, s.fiscalNumber, 10);
    PutCounted(r.data, "ТАВРО-СИМ");
    PutCounted(r.data, s.header);
    PutCounted(r.data, s.footer);
    PutCounted(r.data, s.cashiers[kFirstCashier].name);
    // Goes out without a length or padding, so it has to stay last.
    if (s.firmwareInStatus) r.data.insert(r.data.end(), s.firmware.begin(), s.firmware.end());
    return r;
}

Reply Register::GetDate(const Bytes& d)
{
    if (!d.empty()) return Error(kErrBadLength);
    std::tm t = Now();
    Reply r;
    r.data = {ToBcd(t.tm_mday), ToBcd(t.tm_mon + 1), ToBcd(t.tm_year % 100)};
    return r;
}

Reply Register::SetDate(const Bytes& d)
{
    if (d.size() != 3) return Error(kErrBadLength);
    int day = FromBcd(d[0]), month = FromBcd(d[1]), yy = FromBcd(d[2]);
    if (day < 0 || month < 0 || yy < 0 || !IsCalendarDate(day, month, 2000 + yy))
        return Error(kErrBadValue);
    if (s.fiscalMode) return Error(kErrModeDenied);
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    if (s.day.open) return Error(kErrZReportNeeded);
    int wanted = (2000 + yy) * 10000 + month * 100 + day;
    if (wanted < s.lastZDate) return Error(kErrDateRollback);
    std::tm t = Now();
    t.tm_mday = day;
    t.tm_mon = month - 1;
    t.tm_year = 2000 + yy - 1900;
    SetClock(t);
    return {};
}

Reply Register::GetTime(const Bytes& d)
{
    if (!d.empty()) return Error(kErrBadLength);
    std::tm t = Now();
    Reply r;
    r.data = {ToBcd(t.tm_hour), ToBcd(t.tm_min), ToBcd(t.tm_sec)};
    return r;
}

// Unlike SetDate, this is allowed in fiscal mode and while the day is open; an open receipt still
// prevents it.
Reply Register::SetTime(const Bytes& d)
{
    if (d.size() != 3) return Error(kErrBadLength);
    int h = FromBcd(d[0]), m = FromBcd(d[1]), sec = FromBcd(d[2]);
    if (h < 0 || m < 0 || sec < 0 || h > 23 || m > 59 || sec > 59) return Error(kErrBadValue);
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    std::tm t = Now();
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = sec;
    SetClock(t);
    return {};
}

Reply Register::ReadMemory(const Bytes& d)
{
    if (d.size() != 4) return Error(kErrBadLength);
    std::uint16_t address = Le16(d, 0);
    std::uint8_t area = d[2];
    int count = d[3];
    // The sum is computed as int and cannot wrap at 16 bits: address 0xFFFF with count 1 gives
    // 0x10000 and passes, with count 2 it is refused.
    if (!MemoryAreaExists(area) || count < 1 || count > 127 || address + count > 0x10000)
        return Error(kErrBadValue);
    Reply r;
    r.data = ReadRegisterMemory(s, area, address, count);
    return r;
}

Reply Register::GetCashSum(const Bytes& d)
{
    if (!d.empty()) return Error(kErrBadLength);
    Reply r;
    PutLe32(r.data, static_cast<std::uint32_t>(s.cash));
    // The second word: cash put in during the day.
    PutLe32(r.data, static_cast<std::uint32_t>(s.day.cashIn));
    return r;
}

} // namespace tavro_sim

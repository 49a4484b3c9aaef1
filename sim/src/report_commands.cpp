// Reports: X, Z, articles, fiscal memory by date and by number, version.
#include <algorithm>

#include "device_errors.h"
#include "oem866.h"
#include "register.h"

namespace tavro_sim {

namespace {

// Takes the number apart by division: 20261222 gives day 22, month 12 and year 2026, printed as
// 22.12.2026. Nothing is validated here.
std::string DateText(int yyyymmdd)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", yyyymmdd % 100, yyyymmdd / 100 % 100,
                  yyyymmdd / 10000);
    return buf;
}

// Three packed-BCD bytes DDMMYY as yyyymmdd, or -1.
int BcdDate(const Bytes& d, std::size_t at)
{
    int day = FromBcd(d[at]), month = FromBcd(d[at + 1]), yy = FromBcd(d[at + 2]);
    // Checks ranges, not the calendar: 31 February passes. That does no harm as a period bound,
    // since 20260231 simply sorts after the last real day of February and before 1 March.
    if (day < 1 || day > 31 || month < 1 || month > 12 || yy < 0) return -1;
    // The two-digit year counts from 2000, so day 22, month 12, year 26 become 20261222.
    return (2000 + yy) * 10000 + month * 100 + day;
}

std::int64_t Sum(const Amounts& a)
{
    std::int64_t t = 0;
    for (auto v : a) t += v;
    return t;
}

} // namespace

// Shared by the X, Z and period reports. Each total is summed from the same array its group lines
// are printed from, so the two agree. Refunds stand apart and are not taken off the sales.
void Register::PrintTotals(const Amounts& sales, const Amounts& refunds)
{
    tape.Line("ПРОДАЖИ:");
    PrintGroups(sales, true);
    tape.Pair("ИТОГО ПРОДАЖ", Money(Sum(sales)));
    tape.Line("ВОЗВРАТЫ:");
    PrintGroups(refunds, true);
    tape.Pair("ИТОГО ВОЗВРАТОВ", Money(Sum(refunds)));
}

// Leaves the day's totals as they are, so it can be repeated at any time between receipts. The
// length check comes first because the password check reads both bytes.
Reply Register::XReport(const Bytes& d)
{
    if (d.size() != 2) return Error(kErrBadLength);
    Reply r;
    if (!CheckReportPassword(d, r) || !CanPrint(r)) return r;
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    // The order must follow the indexes of salesByPayment. If kPaymentKinds grew without a new
    // name here, the extra entry would be a null pointer.
    static const char* const kinds[kPaymentKinds] = {"КАРТА", "КРЕДИТ", "ЧЕК", "НАЛИЧНЫЕ"};
    tape.Rule('=');
    tape.Centered("X-ОТЧЕТ");
    tape.Centered(DateTimeText());
    tape.Rule('-');
    PrintTotals(s.day.sales, s.day.refunds);
    tape.Rule('-');
    for (int k = 0; k < kPaymentKinds; ++k) tape.Pair(kinds[k], Money(s.day.salesByPayment[k]));
    tape.Pair("СЛУЖЕБНЫЙ ВНОС", Money(s.day.cashIn));
    tape.Pair("СЛУЖЕБНАЯ ВЫДАЧА", Money(s.day.cashOut));
    tape.Pair("В КАССЕ", Money(s.cash));
    tape.Pair("ЧЕКОВ ПРОДАЖИ", std::to_string(s.day.salesReceipts));
    tape.Pair("ЧЕКОВ ВОЗВРАТА", std::to_string(s.day.refundReceipts));
    tape.Pair("АННУЛИРОВАНО", std::to_string(s.day.cancelledReceipts));
    tape.Rule('=');
    r.busyMs = reportMs;
    return r;
}

// Closes the day: prints its totals, stores them as a record and starts empty ones. Every refusal
// comes before the first printed line, so a refused report leaves tape and totals untouched.
Reply Register::ZReport(const Bytes& d)
{
    if (d.size() != 2) return Error(kErrBadLength);
    Reply r;
    if (!CheckReportPassword(d, r) || !CanPrint(r)) return r;
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    // Keeps record dates from running backwards. A second report on the same day is allowed: after
    // one dated 20261222, another on 20261222 passes and one on 20261221 is refused.
    if (Today() < s.lastZDate) return Error(kErrDateRollback);
    // The day's totals have nowhere to go: the report is refused and the
    // day stays open, as on a register whose fiscal memory is used up.
    if (FiscalMemoryFull()) return Error(kErrFiscalMemoryFull);
    // Sales by payment kind and the count of cancelled receipts are not copied, so they are gone
    // after the reset; an X report has to be printed beforehand to keep them on paper.
    ZRecord z;
    z.number = s.nextZNumber;
    z.date = Today();
    z.sales = s.day.sales;
    z.refunds = s.day.refunds;
    z.cashIn = s.day.cashIn;
    z.cashOut = s.day.cashOut;
    z.salesReceipts = s.day.salesReceipts;
    z.refundReceipts = s.day.refundReceipts;
    tape.Rule('=');
    tape.Centered("Z-ОТЧЕТ № " + std::to_string(z.number));
    tape.Centered(DateTimeText());
    tape.Rule('-');
    PrintTotals(z.sales, z.refunds);
    tape.Rule('-');
    tape.Pair("СЛУЖЕБНЫЙ ВНОС", Money(z.cashIn));
    tape.Pair("СЛУЖЕБНАЯ ВЫДАЧА", Money(z.cashOut));
    // Cash is kept outside the day's totals and survives the reset, so the money in the drawer
    // carries over to the next day.
    tape.Pair("В КАССЕ", Money(s.cash));
    tape.Pair("ЧЕКОВ ПРОДАЖИ", std::to_string(z.salesReceipts));
    tape.Pair("ЧЕКОВ ВОЗВРАТА", std::to_string(z.refundReceipts));
    tape.Centered("ДНЕВНЫЕ РЕГИСТРЫ ОБНУЛЕНЫ");
    tape.Rule('=');
    s.fiscalMemory.push_back(z);
    // Replaces the whole structure, so the open flag and the session start go together with the
    // turnovers. It must come after the record was filled.
    s.day = DayTotals{};
    // Numbers stay within 16 bits, as NumberReport reads its bounds: 65535 is followed by 1, and 0
    // is skipped.
    s.nextZNumber = s.nextZNumber >= 0xFFFF ? 1 : s.nextZNumber + 1;
    // Taken from the record rather than the clock, so midnight passing during the report cannot
    // make the two dates differ.
    s.lastZDate = z.date;
    r.busyMs = reportMs;
    return r;
}

// Prints the same article lines as ArtZReport but keeps the articles.
Reply Register::ArtXReport(const Bytes& d)
{
    if (d.size() != 2) return Error(kErrBadLength);
    Reply r;
    if (!CheckReportPassword(d, r) || !CanPrint(r)) return r;
    tape.Rule('=');
    tape.Centered("ОТЧЕТ ПО АРТИКУЛАМ (X)");
    tape.Centered(DateTimeText());
    tape.Rule('-');
    for (const auto& [number, a] : s.articles)
        tape.Pair(std::to_string(number) + " " + a.name,
                  Money(a.amount) + " " + GroupLetter(a.group));
    tape.Rule('=');
    r.busyMs = reportMs;
    return r;
}

// Independent of ZReport: this one clears the articles and leaves the day's totals, the other does
// the reverse.
Reply Register::ArtZReport(const Bytes& d)
{
    if (d.size() != 2) return Error(kErrBadLength);
    Reply r;
    if (!CheckReportPassword(d, r) || !CanPrint(r)) return r;
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    tape.Rule('=');
    tape.Centered("ОТЧЕТ ПО АРТИКУЛАМ (Z)");
    tape.Centered(DateTimeText());
    tape.Rule('-');
    for (const auto& [number, a] : s.articles)
        tape.Pair(std::to_string(number) + " " + a.name,
                  Money(a.amount) + " " + GroupLetter(a.group));
    tape.Centered("АРТИКУЛЫ ОБНУЛЕНЫ");
    tape.Rule('=');
    // Drops the entries themselves, with name and group, not just their amounts.
    s.articles.clear();
    r.busyMs = reportMs;
    return r;
}

Reply Register::ShortDateReport(const Bytes& d)
{
    return DateReport(d, false);
}
Reply Register::FullDateReport(const Bytes& d)
{
    return DateReport(d, true);
}

// Both date reports run through here; full adds a line for each Z report, while the totals are the
// same.
Reply Register::DateReport(const Bytes& d, bool full)
{
    // Two bytes of password, then three for each date, at offsets 2 and 5.
    if (d.size() != 8) return Error(kErrBadLength);
    Reply r;
    if (!CheckReportPassword(d, r) || !CanPrint(r)) return r;
    const int from = BcdDate(d, 2), to = BcdDate(d, 5);
    // An unreadable first date is -1 and would pass the order check by itself, hence the separate
    // tests.
    if (from < 0 || to < 0 || from > to) return Error(kErrBadValue);
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    tape.Rule('=');
    tape.Centered(full ? "ПОЛНЫЙ ОТЧЕТ ЗА ПЕРИОД" : "КРАТКИЙ ОТЧЕТ ЗА ПЕРИОД");
    tape.Centered(DateText(from) + " - " + DateText(to));
    tape.Rule('-');
    Amounts sales{}, refunds{};
    int count = 0;
    for (const ZRecord& z : s.fiscalMemory) {
        // Both bounds belong to the period, so equal dates select a single day.
        if (z.date < from || z.date > to) continue;
        ++count;
        if (full)
            tape.Pair("Z № " + std::to_string(z.number) + " " + DateText(z.date),
                      Money(Sum(z.sales)));
        // The comma makes both additions one statement, so both belong to the loop.
        for (int g = 0; g < kGroups; ++g) sales[g] += z.sales[g], refunds[g] += z.refunds[g];
    }
    // A period without Z reports is no error: it prints a count of 0 and zero totals.
    tape.Pair("Z-ОТЧЕТОВ", std::to_string(count));
    PrintTotals(sales, refunds);
    tape.Rule('=');
    r.busyMs = reportMs;
    return r;
}

Reply Register::NumberReport(const Bytes& d)
{
    if (d.size() != 6) return Error(kErrBadLength);
    Reply r;
    if (!CheckReportPassword(d, r) || !CanPrint(r)) return r;
    // With records 4, 5 and 6 stored, bounds 3 and 5 select 4 and 5, so the count is 2. Bounds
    // beyond the stored numbers are accepted.
    const int from = Le16(d, 2), to = Le16(d, 4);
    if (from == 0 || from > to) return Error(kErrBadValue);
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    tape.Rule('=');
    tape.Centered("ОТЧЕТ ПО НОМЕРАМ");
    tape.Centered("Z № " + std::to_string(from) + " - " + std::to_string(to));
    tape.Rule('-');
    Amounts sales{}, refunds{};
    int count = 0;
    for (const ZRecord& z : s.fiscalMemory) {
        if (z.number < from || z.number > to) continue;
        ++count;
        tape.Pair("Z № " + std::to_string(z.number) + " " + DateText(z.date), Money(Sum(z.sales)));
        for (int g = 0; g < kGroups; ++g) sales[g] += z.sales[g], refunds[g] += z.refunds[g];
    }
    tape.Pair("Z-ОТЧЕТОВ", std::to_string(count));
    PrintTotals(sales, refunds);
    tape.Rule('=');
    r.busyMs = reportMs;
    return r;
}

// Needs no password, so any data at all is a wrong length.
Reply Register::PrintVersion(const Bytes& d)
{
    if (!d.empty()) return Error(kErrBadLength);
    Reply r;
    if (!CanPrint(r)) return r;
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    tape.Rule('=');
    tape.Centered("ТАВРО-СИМ");
    // Cuts the padded text at its first zero byte, so a three-character version prints as three
    // characters; a full five-byte one has no zero and is taken whole.
    tape.Pair("ВЕРСИЯ ПО",
              s.firmwareInStatus
                  ? OemToUtf8(Bytes(s.firmware.begin(),
                                    std::find(s.firmware.begin(), s.firmware.end(), 0)))
                  : "08-01");
    tape.Pair("УРОВЕНЬ ПРОТОКОЛА", std::to_string(s.level));
    tape.Pair("ЗАВОДСКОЙ №", s.serialNumber);
    tape.Pair("ФИСКАЛЬНЫЙ №", s.fiscalNumber);
    tape.Pair("РЕЖИМ", s.fiscalMode ? "ФИСКАЛЬНЫЙ" : "НЕФИСКАЛЬНЫЙ");
    tape.Rule('=');
    r.busyMs = reportMs / 2;
    return r;
}

} // namespace tavro_sim

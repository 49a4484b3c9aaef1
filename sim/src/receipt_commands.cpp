// Sales and refund receipts, comments, discounts, payments, cash in and out.
#include <cstdlib>
#include <limits>

#include "device_errors.h"
#include "oem866.h"
#include "register.h"

namespace tavro_sim {

namespace {

// Sums are worked out in 64 bits and compared with this 32-bit limit before they are stored.
constexpr std::int64_t kMaxAmount = std::numeric_limits<std::int32_t>::max();
constexpr std::uint32_t kBit31 = 0x80000000u;

const char* PaymentName(int kind)
{
    static const char* const names[kPaymentKinds] = {"КАРТА", "КРЕДИТ", "ЧЕК", "НАЛИЧНЫЕ"};
    // The mask keeps the index between 0 and 3, the same two bits that Payment takes from its
    // first byte.
    return names[kind & 3];
}

// Rounds half away from zero.
std::int64_t DivRound(std::int64_t num, std::int64_t den)
{
    std::int64_t q = num / den, r = num % den;
    // The sign comes from num because q may be 0: -1/2 leaves q = 0 and r = -1 and must become -1.
    // In the same way 5/2 gives 3 and -5/2 gives -3. den must be positive.
    if (2 * std::llabs(r) >= den) q += (num < 0 ? -1 : 1);
    return q;
}

std::string FourDigits(int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", n);
    return buf;
}

int NextNumber(int last)
{
    // Numbers run from 1 to 9999 and then start at 1 again, so 0 is not handed out.
    return last >= 9999 ? 1 : last + 1;
}

} // namespace

std::int64_t Register::TaxOf(int group, std::int64_t turnover) const
{
    // Rates are whole numbers with rateDecimals digits after the point, so 100 percent is scaled
    // alike. With 2 decimals, rate 2000 and turnover 12000, an included tax is 12000 * 2000 /
    // 12000 = 2000, and a tax over the price is 12000 * 2000 / 10000 = 2400.
    std::int64_t hundredPercent = 100;
    for (int i = 0; i < s.rateDecimals; ++i) hundredPercent *= 10;
    const std::int64_t rate = s.rates[static_cast<std::size_t>(group)];
    // A tax included in the price is the part of the turnover above its
    // net amount; a tax over the price is the rate of the turnover.
    return DivRound(turnover * rate, s.turnoverTax ? hundredPercent : hundredPercent + rate);
}

void Register::PrintGroups(const Amounts& turnover, bool everyGroup)
{
    for (int g = 0; g < TaxGroups(); ++g) {
        // A group without turnover is left out unless everyGroup is set; Payment passes false to
        // keep receipts short.
        if (!everyGroup && turnover[g] == 0) continue;
        tape.Pair("  ОБОРОТ " + GroupLetter(g) + " " + Rate(s.rates[g]), Money(turnover[g]));
        tape.Pair("  НАЛОГ " + GroupLetter(g), Money(TaxOf(g, turnover[g])));
    }
}

void Register::PrintReceiptHeader(ReceiptKind kind)
{
    // The capture runs from here to CloseReceipt, which keeps the lines for ReceiptCopy, or to
    // CancelReceipt, which drops them.
    tape.StartCapture();
    tape.Rule('=');
    if (!s.header.empty()) tape.Centered(s.header);
    // This only previews the number. CloseReceipt is what advances the counter, so the number of a
    // cancelled receipt is printed again on the next one of its kind.
    int number = NextNumber(kind == ReceiptKind::Sales ? s.lastSalesNumber : s.lastRefundNumber);
    tape.Centered(std::string(kind == ReceiptKind::Sales ? "ЧЕК ПРОДАЖИ" : "ЧЕК ВОЗВРАТА") + " № " +
                  FourDigits(number));
    tape.Centered(DateTimeText());
    tape.Rule('-');
}

Reply Register::SaleItem(const Bytes& d)
{
    return Item(d, ReceiptKind::Sales);
}
Reply Register::RefundItem(const Bytes& d)
{
    return Item(d, ReceiptKind::Refund);
}

// Common path of sales and refunds. The request holds 3 bytes of quantity, 1 of decimals, 4 of
// price, 1 of group, 1 of name length, then the name and the article number. Checks run from the
// format through the register's state to the amounts, and their order decides which error a
// request with several faults gets.
Reply Register::Item(const Bytes& d, ReceiptKind kind)
{
    const std::size_t articleWidth = s.level >= 1 ? 4 : 2;
    const std::size_t nameLimit = s.level >= 1 ? 50 : 25;
    // The first length check makes d[9] readable; the second makes the request fit the name length
    // found there exactly.
    if (d.size() < 10) return Error(kErrBadLength);
    const std::size_t n = d[9];
    if (d.size() != 10 + n + articleWidth) return Error(kErrBadLength);

    const std::int64_t quantity = d[0] | (d[1] << 8) | (d[2] << 16);
    // 0xFF in place of the decimals means that quantity and price are not printed; the quantity
    // then counts as a whole number.
    const bool hidden = d[3] == 0xFF;
    const int decimals = hidden ? 0 : d[3];
    const std::uint32_t rawPrice = Le32(d, 4);
    // Sales lines carry sign and magnitude; refund lines a plain signed number.
    const std::int64_t price =
        kind == ReceiptKind::Sales
            ? ((rawPrice & kBit31) ? -std::int64_t(rawPrice & ~kBit31) : std::int64_t(rawPrice))
            : std::int64_t(static_cast<std::int32_t>(rawPrice));
    // Groups are sent from 0x80 upwards, so 0x80 is group 0. The check of d[8] below keeps a
    // negative index away from the arrays.
    const int group = d[8] - 0x80;
    std::uint32_t article = d[10 + n] | (d[11 + n] << 8);
    if (articleWidth == 4)
        article |= static_cast<std::uint32_t>(d[12 + n]) << 16 |
                   static_cast<std::uint32_t>(d[13 + n]) << 24;
    const std::string name =
        OemToUtf8(Bytes(d.begin() + 10, d.begin() + 10 + static_cast<long>(n)));

    if (decimals > 7 || quantity == 0 || d[8] < 0x80 || group >= TaxGroups())
        return Error(kErrBadValue);
    if (n > nameLimit) return Error(kErrTextTooLong);
    if (s.nonFiscal) return Error(kErrModeDenied);
    Reply refusal;
    if (!CanPrint(refusal)) return refusal;
    OpenReceipt& rc = s.receipt;
    if (rc.kind != ReceiptKind::None && rc.kind != kind) return Error(ReceiptOpenError());
    // Once part of the sum has been paid, the total has been printed and must not change any more.
    if (rc.kind != ReceiptKind::None && rc.paid > 0) return Error(kErrDenied);
    if (rc.lines >= kMaxReceiptLines) return Error(kErrLineLimit);
    // Matters just when a receipt is being opened; one already open is not held up by the date.
    if (rc.kind == ReceiptKind::None && Today() < s.lastZDate) return Error(kErrDateRollback);
    if (!CanRegister(refusal)) return refusal;

    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // The quantity carries its decimals as a power of ten: 1500 with 3 decimals is 1.5, and at a
    // price of 250 the amount is 1500 * 250 / 1000 = 375.
    const std::int64_t amount = DivRound(quantity * price, scale);
    const std::int64_t groupTotal = rc.groups[group] + amount;
    // A negative price takes back earlier sales, but no more than the group holds in this receipt.
    if (groupTotal < 0) return Error(kErrNegativeTotal);
    // The day's totals do not contain the open receipt until CloseReceipt, so the group's whole
    // sum is added for the test and not just this line's amount.
    const Amounts& day = kind == ReceiptKind::Sales ? s.day.sales : s.day.refunds;
    if (groupTotal > kMaxAmount || rc.Total() + amount > kMaxAmount ||
        day[group] + groupTotal > kMaxAmount)
        return Error(kErrOverflow);
    // Article 0 means that none was given. The first use ties a number to its name and group, and
    // later lines must repeat both. No refusal follows this block, so a new record always goes
    // with a registered line.
    if (article != 0) {
        auto it = s.articles.find(article);
        if (it != s.articles.end() && (it->second.name != name || it->second.group != group))
            return Error(kErrArticleDiffers);
        if (it == s.articles.end()) s.articles[article] = ArticleRecord{name, group, 0, 0};
    }

    if (rc.kind == ReceiptKind::None) {
        // Clears what an earlier receipt left behind. The header goes out before the first line so
        // that the capture includes the line.
        rc = OpenReceipt{};
        rc.kind = kind;
        StartSession();
        PrintReceiptHeader(kind);
    }
    const std::string right = Money(amount) + " " + GroupLetter(group);
    if (hidden) {
        tape.Pair(name, right);
    } else {
        tape.Line(name);
        std::string left = "  " + Quantity(quantity, decimals) + " x " + Money(price);
        if (article != 0) left += "  арт." + std::to_string(article);
        tape.Pair(left, right);
    }
    // Besides the sums, this records what Discount needs to know about the last line. A line with
    // a negative price does not count as an item and cannot get an item discount.
    rc.groups[group] = groupTotal;
    rc.lines++;
    rc.lastIsItem = price >= 0;
    rc.lastDiscounted = false;
    rc.lastGroup = group;
    rc.lastAmount = amount;
    // Kept with the receipt and booked by CloseReceipt, so cancelling leaves the articles' sums
    // alone.
    if (article != 0) rc.articleLines.emplace_back(article, amount);
    return {};
}

Reply Register::PrintComment(const Bytes& d)
{
    if (d.empty()) return Error(kErrBadLength);
    // The first byte holds two things, the length in the low 7 bits and the receipt kind in the
    // top bit: 0x85 is a refund comment of 5 bytes.
    const std::size_t n = d[0] & 0x7F;
    const ReceiptKind kind = (d[0] & 0x80) ? ReceiptKind::Refund : ReceiptKind::Sales;
    if (d.size() != 1 + n) return Error(kErrBadLength);
    if (n > 27) return Error(kErrTextTooLong);
    Reply refusal;
    if (!CanPrint(refusal)) return refusal;
    const std::string text = OemToUtf8(Bytes(d.begin() + 1, d.end()));
    // In non-fiscal printing the text goes straight to the tape; no receipt is opened and the kind
    // flag has no effect.
    if (s.nonFiscal) {
        tape.Line(text);
        return {};
    }
    OpenReceipt& rc = s.receipt;
    if (rc.kind != ReceiptKind::None && rc.kind != kind) return Error(ReceiptOpenError());
    if (rc.lines >= kMaxReceiptLines) return Error(kErrLineLimit);
    if (rc.kind == ReceiptKind::None) {
        // A comment may come first: its flag tells which receipt it opens.
        if (Today() < s.lastZDate) return Error(kErrDateRollback);
        if (!CanRegister(refusal)) return refusal;
        rc = OpenReceipt{};
        rc.kind = kind;
        StartSession();
        PrintReceiptHeader(kind);
    }
    tape.Line(text);
    rc.lines++;
    // A comment separates an item from its discount: an item discount sent after it is refused.
    rc.lastIsItem = false;
    return {};
}

// Kinds 0 and 1 apply to the last item, 2 and 3 to the whole receipt; 0 and 2 are relative, 1 and
// 3 are fixed sums. Bit 31 of the value marks a discount, and without it the value is a surcharge.
Reply Register::Discount(const Bytes& d)
{
    if (d.size() < 6) return Error(kErrBadLength);
    const std::size_t n = d[5];
    if (d.size() != 6 + n) return Error(kErrBadLength);
    const int kind = d[0];
    const std::uint32_t raw = Le32(d, 1);
    const bool isDiscount = (raw & kBit31) != 0;
    const std::int64_t value = raw & ~kBit31;
    if (kind > 3) return Error(kErrBadValue);
    if (n > 25) return Error(kErrTextTooLong);
    OpenReceipt& rc = s.receipt;
    if (rc.kind == ReceiptKind::None) return Error(kErrNoReceipt);
    if (rc.paid > 0) return Error(kErrDenied);
    if (rc.lines >= kMaxReceiptLines) return Error(kErrLineLimit);
    Reply refusal;
    if (!CanPrint(refusal) || !CanRegister(refusal)) return refusal;
    const bool relative = kind == 0 || kind == 2;
    const bool onItem = kind == 0 || kind == 1;
    // An item can be changed once, directly after it was registered.
    if (onItem && (!rc.lastIsItem || rc.lastDiscounted)) return Error(kErrDenied);
    const std::int64_t base = onItem ? rc.lastAmount : rc.Total();
    if (base <= 0) return Error(kErrDenied);
    if (relative && value > 10000) return Error(kErrBadValue);
    // Relative values are hundredths of a percent, so 10000 is the whole base. A value of 1000 on
    // a base of 5000 gives 5000 * 1000 / 10000 = 500.
    const std::int64_t amount = relative ? DivRound(base * value, 10000) : value;
    // A discount may bring its base down to zero but not below.
    if (isDiscount && amount > base) return Error(kErrBadValue);
    const std::int64_t delta = isDiscount ? -amount : amount;
    if (rc.Total() + delta > kMaxAmount) return Error(kErrOverflow);

    std::string label = std::string(isDiscount ? "СКИДКА" : "НАДБАВКА") + (onItem ? "" : " НА ЧЕК");
    if (relative) label += " " + Rate(static_cast<unsigned>(value));
    if (onItem) {
        rc.groups[rc.lastGroup] += delta;
        rc.lastDiscounted = true;
        tape.Pair(label, Money(delta) + " " + GroupLetter(rc.lastGroup));
    } else {
        // Spread over the groups in proportion; the rounding rest goes to
        // the largest group.
        int largest = 0;
        // The strict comparison keeps the first of several equal groups, so the rest always has
        // one definite place to go.
        for (int g = 1; g < kGroups; ++g)
            if (rc.groups[g] > rc.groups[largest]) largest = g;
        std::int64_t spread = 0;
        Amounts share{};
        for (int g = 0; g < kGroups; ++g) {
            if (rc.groups[g] <= 0) continue;
            // The division cuts towards zero. With delta -100 over three groups of 100, each share
            // is -33, together -99, and the missing -1 makes the first group's share -34.
            share[g] = delta * rc.groups[g] / base;
            spread += share[g];
        }
        share[largest] += delta - spread;
        for (int g = 0; g < kGroups; ++g) rc.groups[g] += share[g];
        // The last item's amount no longer tells what is left of it, so an item discount needs a
        // new item first.
        rc.lastIsItem = false;
        tape.Pair(label, Money(delta));
    }
    if (n) tape.Line(OemToUtf8(Bytes(d.begin() + 6, d.end())));
    rc.lines++;
    return {};
}

// Several payments may follow one another; the one that reaches the total closes the receipt. Bit
// 31 of the sum means "pay the rest", and the value sent with it is then ignored.
Reply Register::Payment(const Bytes& d)
{
    if (d.size() < 6) return Error(kErrBadLength);
    const std::size_t n = d[5];
    if (d.size() != 6 + n) return Error(kErrBadLength);
    const int kind = d[0] & 0x03;
    const std::uint32_t raw = Le32(d, 1);
    const bool payAll = (raw & kBit31) != 0;
    std::int64_t sum = raw & ~kBit31;
    if (n > 14) return Error(kErrTextTooLong);
    OpenReceipt& rc = s.receipt;
    if (rc.kind == ReceiptKind::None) return Error(kErrNoReceipt);
    Reply refusal;
    if (!CanPrint(refusal) || !CanRegister(refusal)) return refusal;
    const std::int64_t remaining = rc.Total() - rc.paid;
    if (payAll) sum = remaining;
    // Paying the rest is allowed at zero, so that a receipt discounted down to nothing can still
    // be closed.
    if (sum <= 0 && !payAll) return Error(kErrBadValue);
    // With a total of 1000 and 300 already paid, 700 remain; 1000 in cash then gives 300 change.
    // Only cash in a sale may exceed the rest.
    const std::int64_t change = sum > remaining ? sum - remaining : 0;
    if (change > 0 && (kind != kCashPayment || rc.kind == ReceiptKind::Refund))
        return Error(kErrNoChange);
    // s.cash does not move until the receipt closes, so cash already entered for this refund has
    // to be counted too.
    if (rc.kind == ReceiptKind::Refund && kind == kCashPayment &&
        rc.payments[kCashPayment] + sum > s.cash)
        return Error(kErrCashShort);
    if (rc.paid + sum > kMaxAmount) return Error(kErrOverflow);

    // The total is printed ahead of the first payment and not repeated for the following ones.
    if (!rc.totalPrinted) {
        tape.Rule('-');
        tape.Pair("ИТОГО", Money(rc.Total()));
        PrintGroups(rc.groups, false);
        rc.totalPrinted = true;
    }
    tape.Pair(PaymentName(kind), Money(sum));
    if (n) tape.Line("  " + OemToUtf8(Bytes(d.begin() + 6, d.end())));
    rc.paid += sum;
    rc.payments[kind] += sum;
    if (rc.paid >= rc.Total()) CloseReceipt(change);
    return {};
}

// Books the receipt into the day, the cash, the counters and the articles. Until this call those
// totals know nothing of it, which is why CancelReceipt has no sums to take back.
void Register::CloseReceipt(std::int64_t change)
{
    OpenReceipt& rc = s.receipt;
    const bool sales = rc.kind == ReceiptKind::Sales;
    // The payment was entered as the money handed over. With 1000 given and 300 returned, 700
    // counts as cash.
    rc.payments[kCashPayment] -= change;
    for (int g = 0; g < kGroups; ++g) (sales ? s.day.sales : s.day.refunds)[g] += rc.groups[g];
    for (int k = 0; k < kPaymentKinds; ++k)
        (sales ? s.day.salesByPayment : s.day.refundsByPayment)[k] += rc.payments[k];
    s.cash += sales ? rc.payments[kCashPayment] : -rc.payments[kCashPayment];
    if (sales) {
        s.lastSalesNumber = NextNumber(s.lastSalesNumber);
        s.day.salesReceipts++;
    } else {
        s.lastRefundNumber = NextNumber(s.lastRefundNumber);
        s.day.refundReceipts++;
    }
    for (const auto& line : rc.articleLines) {
        ArticleRecord& a = s.articles[line.first];
        // A refund lowers the article's sum but still raises its line count.
        a.amount += sales ? line.second : -line.second;
        a.lines++;
    }
    OpenDay();
    if (change > 0) tape.Pair("СДАЧА", Money(change));
    if (!s.footer.empty()) tape.Centered(s.footer);
    tape.Centered(s.fiscalMode ? "ФИСКАЛЬНЫЙ ЧЕК" : "НЕФИСКАЛЬНЫЙ ЧЕК");
    tape.Rule('=');
    // Must follow the last printed line, or the copy would lack it.
    s.lastReceipt = tape.StopCapture();
    // rc refers to s.receipt itself, so this reset comes last; it marks the register as having no
    // open receipt.
    rc = OpenReceipt{};
}

Reply Register::CancelReceipt(const Bytes& d)
{
    if (!d.empty()) return Error(kErrBadLength);
    if (s.receipt.kind == ReceiptKind::None) return Error(kErrNoReceipt);
    tape.Centered("ЧЕК АННУЛИРОВАН");
    tape.Rule('=');
    // The captured lines are thrown away here, so ReceiptCopy still gives the last receipt that
    // was closed.
    tape.StopCapture();
    s.day.cancelledReceipts++;
    s.receipt = OpenReceipt{};
    return {};
}

// Reprints the stored lines between two marks and changes no sums. An open receipt is refused, as
// the copy would land inside its capture.
Reply Register::ReceiptCopy(const Bytes& d)
{
    if (!d.empty()) return Error(kErrBadLength);
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    if (s.lastReceipt.empty()) return Error(kErrNoReceipts);
    Reply refusal;
    if (!CanPrint(refusal)) return refusal;
    tape.Centered("*** КОПИЯ ЧЕКА ***");
    for (const std::string& line : s.lastReceipt) tape.Line(line);
    tape.Centered("*** КОПИЯ ЧЕКА ***");
    return {};
}

// While the mode is on, Item refuses and PrintComment prints plain text. It cannot be switched in
// the middle of a receipt.
Reply Register::ToggleNonFiscal(const Bytes& d)
{
    if (!d.empty()) return Error(kErrBadLength);
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    s.nonFiscal = !s.nonFiscal;
    tape.Centered(s.nonFiscal ? "НЕФИСКАЛЬНАЯ ПЕЧАТЬ" : "КОНЕЦ НЕФИСКАЛЬНОЙ ПЕЧАТИ");
    return {};
}

Reply Register::CashIn(const Bytes& d)
{
    if (d.size() != 4) return Error(kErrBadLength);
    // Read as signed, so a value with the top bit set turns negative and is refused below.
    const std::int64_t sum = static_cast<std::int32_t>(Le32(d, 0));
    if (sum <= 0) return Error(kErrBadValue);
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    Reply refusal;
    if (!CanPrint(refusal) || !CanRegister(refusal)) return refusal;
    if (s.cash + sum > kMaxAmount || s.day.cashIn + sum > kMaxAmount) return Error(kErrOverflow);
    // Changed before printing, because the slip shows the new balance.
    s.cash += sum;
    s.day.cashIn += sum;
    OpenDay();
    StartSession();
    tape.Rule('=');
    tape.Centered("СЛУЖЕБНЫЙ ВНОС");
    tape.Centered(DateTimeText());
    tape.Pair("ВНЕСЕНО", Money(sum));
    tape.Pair("В КАССЕ", Money(s.cash));
    tape.Rule('=');
    return {};
}

Reply Register::CashOut(const Bytes& d)
{
    if (d.size() != 4) return Error(kErrBadLength);
    const std::int64_t sum = static_cast<std::int32_t>(Le32(d, 0));
    if (sum <= 0) return Error(kErrBadValue);
    if (s.receipt.kind != ReceiptKind::None) return Error(ReceiptOpenError());
    // Tested before the printer and session checks, so a shortage is the error reported even when
    // those would refuse too.
    if (sum > s.cash) return Error(kErrCashShort);
    Reply refusal;
    if (!CanPrint(refusal) || !CanRegister(refusal)) return refusal;
    if (s.day.cashOut + sum > kMaxAmount) return Error(kErrOverflow);
    s.cash -= sum;
    // Payouts have a sum of their own for the day and are not set off against cashIn, so each
    // needs its own limit check.
    s.day.cashOut += sum;
    OpenDay();
    StartSession();
    tape.Rule('=');
    tape.Centered("СЛУЖЕБНАЯ ВЫДАЧА");
    tape.Centered(DateTimeText());
    tape.Pair("ВЫДАНО", Money(sum));
    tape.Pair("В КАССЕ", Money(s.cash));
    tape.Rule('=');
    return {};
}

} // namespace tavro_sim

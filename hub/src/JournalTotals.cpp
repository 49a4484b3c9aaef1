/*
 * Adds up a receipt's lines, takes the discounts off their tax groups and off the total, and only
 * then spreads the payments, since a payment of 0 can be worked out only against the finished
 * total.
 */
#include "JournalTotals.h"

#include <map>
#include <string>

namespace TavroHub {

namespace {

long long LineSum(const ReceiptItem& item)
{
    const long long amount = static_cast<long long>(item.price) * item.count;
    if (!item.weighed) return amount;
    long long sum = amount / 1000;
    const long long rest = amount % 1000;
    // The remainder has the sign of amount, so its size is what is compared: 333 * 1500 = 499500
    // gives 499 rest 500 and becomes 500, and -499500 becomes -500.
    if (2 * (rest < 0 ? -rest : rest) >= 1000) sum += amount < 0 ? -1 : 1;
    return sum;
}

} // namespace

json ReceiptTotals(const ReceiptDocument& receipt)
{
    std::map<long, long long> groups;
    long long total = 0;
    for (const ReceiptItem& item : receipt.lines) {
        const long long sum = LineSum(item);
        groups[item.tax] += sum;
        total += sum;
    }
    for (const ReceiptDiscount& discount : receipt.discounts) {
        groups[discount.tax] -= discount.sum;
        total -= discount.sum;
    }
    std::map<long, long long> payments;
    long long paid = 0;
    for (const ReceiptPayment& payment : receipt.payments) {
        // 0 pays what is left; a payment past the total is the change's.
        const long long sum = payment.sum == 0 ? (total > paid ? total - paid : 0) : payment.sum;
        payments[payment.type] += sum;
        paid += sum;
        // Payments after the one that covers the total are left out. With 500 due, 200 and then 0
        // are recorded as 200 and 300.
        if (paid >= total) break;
    }
    json byGroup = json::object(), byPayment = json::object();
    for (const auto& g : groups) byGroup[std::to_string(g.first)] = g.second;
    for (const auto& p : payments) byPayment[std::to_string(p.first)] = p.second;
    return json{{"total", total}, {"tax_groups", byGroup}, {"payments", byPayment}};
}

} // namespace TavroHub

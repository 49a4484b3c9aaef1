/*
 * Folds closed journal entries into one tally for sales and one for refunds, then compares each
 * tally with the register's figures in two independent ways: sums by tax group, and receipt
 * numbers. Reconcile drives it: its single pass over the records must finish before any
 * comparison, because the comparers read the finished tallies. Both comparers append to one shared
 * array of differences, and an empty array at the end is what makes the day agree. Nothing here
 * checks which register or day a record belongs to, so the caller has to pass records already
 * selected.
 */
#include "JournalDay.h"

#include <algorithm>
#include <set>

namespace TavroHub {

using nlohmann::json;

namespace {

// Numbers listed one by one in a difference; past this, a count.
constexpr std::size_t kListed = 50;

bool Number(const json& value, long long& out)
{
    try {
        if (value.is_number_integer()) {
            out = value.get<long long>();
            return true;
        }
        if (!value.is_string()) return false;
        const std::string text = value.get<std::string>();
        std::size_t used = 0;
        // stoll throws on text with no leading number and on a value too large for long long; the
        // catch turns both into a plain false.
        out = std::stoll(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

// The journal's tally for one kind of receipt. The six slots are tax groups 0 to 5, the same bound
// Reconcile checks before it indexes them.
struct Side {
    std::vector<long long> byGroup = std::vector<long long>(6, 0);
    std::set<long long> numbers;
    long long unnumbered = 0; // closed, its number lost
};

// With 53 numbers this gives the first 50 and then " and 3 more".
std::string List(const std::vector<long long>& numbers)
{
    std::string text;
    for (std::size_t i = 0; i < numbers.size() && i < kListed; ++i)
        text += (i ? ", " : "") + std::to_string(numbers[i]);
    if (numbers.size() > kListed)
        text += " and " + std::to_string(numbers.size() - kListed) + " more";
    return text;
}

void CompareSums(const char* what, const std::vector<long long>& counted, const Side& journal,
                 json& differences)
{
    // Only groups present on both sides are compared, so a shorter register list ends the loop
    // early.
    for (std::size_t g = 0; g < counted.size() && g < journal.byGroup.size(); ++g) {
        const long long r = counted[g], j = journal.byGroup[g];
        if (r == j) continue;
        const std::string group = "tax group " + std::to_string(g) + ": ";
        const std::string message =
            r > j ? group + "the register counted " + std::to_string(r) + " in " + what +
                        ", the journal " + std::to_string(j) + ": " + std::to_string(r - j) +
                        " more on the register, from receipts printed without the hub "
                        "(another program on the register)"
                  : group + "the journal holds " + std::to_string(j) + " in " + what +
                        " closed, the register counted " + std::to_string(r) + ": " +
                        std::to_string(j - r) +
                        " the register lacks (a receipt the journal has and the register does "
                        "not)";
        // The numbers go in beside the text, so a reader of the JSON need not parse the message.
        // `what` also forms the kind: "sales_sum" or "refunds_sum".
        differences.push_back({{"kind", std::string(what) + "_sum"},
                               {"tax_group", g},
                               {"register", r},
                               {"journal", j},
                               {"message", message}});
    }
}

// Looks for gaps from the journal's lowest number up to the register's last. With 5, 6 and 8 in
// the journal and a last receipt of 9, 7 and 9 are missing; with a last of 7, 7 is missing and 8
// is extra.
void CompareNumbers(const char* what, long long last, const Side& journal, json& differences)
{
    // Without a journalled number there is no point to start counting from.
    if (journal.numbers.empty()) return;
    std::vector<long long> missing, extra;
    // The search stops once 10001 numbers are missing, which bounds the work when the two sides
    // are far apart.
    for (long long n = *journal.numbers.begin() + 1; n <= last && missing.size() <= 10000; ++n)
        if (!journal.numbers.count(n)) missing.push_back(n);
    // upper_bound starts strictly after `last`, so the register's own last receipt is not an
    // extra.
    for (auto it = journal.numbers.upper_bound(last); it != journal.numbers.end(); ++it)
        extra.push_back(*it);
    if (!missing.empty())
        differences.push_back(
            {{"kind", std::string(what) + "_not_journalled"},
             {"receipts",
              missing.size() > kListed
                  ? json(std::vector<long long>(missing.begin(), missing.begin() + kListed))
                  : json(missing)},
             {"message", std::string(what) + " receipts " + List(missing) +
                             " were counted by the register and are not in the journal: printed "
                             "by another program on the register"}});
    if (!extra.empty())
        differences.push_back(
            {{"kind", std::string(what) + "_not_on_register"},
             {"receipts", extra},
             {"message", std::string(what) + " receipts " + List(extra) +
                             " are closed in the journal, and the register's last " + what +
                             " receipt is " + std::to_string(last) + ": the register lacks them"}});
}

} // namespace

json Reconcile(const RegisterDay& day, const std::vector<JournalEntry>& records)
{
    Side sales, refunds;
    long long cashIn = 0, cashOut = 0, cashPaid = 0;
    for (const JournalEntry& e : records) {
        if (e.state != "closed") continue;
        if (e.operation == "cash_in" || e.operation == "cash_out") {
            // Parsing without exceptions: a malformed request yields a discarded value and the
            // entry adds nothing.
            json request = json::parse(e.request, nullptr, false);
            long long sum = 0;
            if (!request.is_discarded() && request.contains("body") &&
                Number(request["body"].value("sum", json()), sum))
                (e.operation == "cash_in" ? cashIn : cashOut) += sum;
            continue;
        }
        // Reports and the clock move no sums of the day.
        if (e.operation != "sale" && e.operation != "refund") continue;
        Side& side = e.operation == "refund" ? refunds : sales;
        if (e.totals.is_object() && e.totals.contains("tax_groups")) {
            // Tax groups are keyed by text, so the key is wrapped as JSON for Number to read: "2"
            // adds to slot 2. The range check must come before the index.
            for (const auto& item : e.totals["tax_groups"].items()) {
                long long group = 0, sum = 0;
                if (Number(json(item.key()), group) && Number(item.value(), sum) && group >= 0 &&
                    group < 6)
                    side.byGroup[static_cast<std::size_t>(group)] += sum;
            }
            // Payment type 3 is cash (ReceiptDocument.cpp's table of types).
            long long cash = 0;
            if (e.totals.contains("payments") &&
                Number(e.totals["payments"].value("3", json()), cash))
                cashPaid += e.operation == "refund" ? -cash : cash;
        }
        long long number = 0;
        // A missing receipt number falls back to null, which Number refuses, so the receipt still
        // counts as unnumbered.
        if (e.answer.is_object() && Number(e.answer.value("receipt_number", json()), number))
            side.numbers.insert(number);
        else
            ++side.unnumbered;
    }
    json differences = json::array();
    CompareSums("sales", day.sales, sales, differences);
    CompareSums("refunds", day.refunds, refunds, differences);
    CompareNumbers("sales", day.lastSale, sales, differences);
    CompareNumbers("refund", day.lastRefund, refunds, differences);
    // Receipts whose number was lost are included here, though the number comparison cannot see
    // them.
    auto count = [](const Side& s) {
        return static_cast<long long>(s.numbers.size()) + s.unnumbered;
    };
    // The cash figures are reported for both sides but not compared, so they have no bearing on
    // "agrees".
    return json{
        {"z_number", day.zNumber},
        {"register_day",
         {{"sales", day.sales},
          {"refunds", day.refunds},
          {"cash", day.cash},
          {"last_sales_receipt", day.lastSale},
          {"last_refund_receipt", day.lastRefund}}},
        {"journal_day",
         {{"sales", sales.byGroup},
          {"refunds", refunds.byGroup},
          {"sales_receipts", count(sales)},
          {"refund_receipts", count(refunds)},
          {"cash_in", cashIn},
          {"cash_out", cashOut},
          {"cash_payments", cashPaid}}},
        {"differences", differences},
        {"agrees", differences.empty()},
    };
}

} // namespace TavroHub

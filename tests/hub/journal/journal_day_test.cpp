// The register's day beside the journal's, each difference named.

#include "JournalDay.h"

#include <gtest/gtest.h>

namespace TavroHub {
namespace {

using nlohmann::json;

// Books the whole sum to tax group "1" and payment "3", so one number fixes every total. The
// receipt number is text, and empty for a refused sale, which never got one.
JournalEntry Sale(const std::string& number, long long sum, const std::string& state = "closed")
{
    JournalEntry e;
    e.operation = "sale";
    e.state = state;
    e.request = "{}";
    e.answer = {{"receipt_number", number}};
    e.totals = {{"total", sum}, {"tax_groups", {{"1", sum}}}, {"payments", {{"3", sum}}}};
    return e;
}

// A keyed report or clock setting: in the journal, not a receipt.
JournalEntry Report(const std::string& operation)
{
    // Has neither a receipt number nor totals, so counting it as a receipt would show up in the
    // receipt counts.
    JournalEntry e;
    e.operation = operation;
    e.state = "closed";
    e.request = "{}";
    e.answer = {{"z_counter", "8"}};
    return e;
}

// The position in sales is the tax group: salesInGroup1 sits at index 1 and meets the "1" that
// Sale writes. Refunds stay zero.
RegisterDay Day(long long salesInGroup1, long long lastSale)
{
    RegisterDay day;
    day.zNumber = "8";
    day.sales = {0, salesInGroup1, 0, 0, 0, 0};
    day.refunds = {0, 0, 0, 0, 0, 0};
    day.lastSale = lastSale;
    return day;
}

// Keeps the order of the differences, so the comparisons with it check order as well as content.
std::vector<std::string> Kinds(const json& answer)
{
    std::vector<std::string> kinds;
    for (const json& d : answer["differences"]) kinds.push_back(d["kind"].get<std::string>());
    return kinds;
}

// In the third row the journal has 700 + 350 = 1050 against 1550, and number 2 is missing between
// 1 and 3. In the fourth it has 1050 against 700, and receipt 2 lies past the register's last, 1.
// The first row starts at 2 and still agrees, so numbers before the journal's first receipt are
// not reported.
TEST(JournalDay, EachDifferenceIsNamed)
{
    const struct {
        const char* name;
        RegisterDay day;
        std::vector<JournalEntry> journal;
        std::vector<std::string> kinds;
    } cases[] = {
        {"agrees", Day(1050, 3), {Sale("2", 700), Sale("3", 350)}, {}},
        {"a refused receipt counts for neither",
         Day(700, 2),
         {Sale("2", 700), Sale("", 999, "refused")},
         {}},
        {"a receipt printed behind the journal's back",
         Day(1550, 3),
         {Sale("1", 700), Sale("3", 350)},
         {"sales_sum", "sales_not_journalled"}},
        {"a receipt the journal has and the register lacks",
         Day(700, 1),
         {Sale("1", 700), Sale("2", 350)},
         {"sales_sum", "sales_not_on_register"}},
        {"an empty journal says nothing of numbers", Day(500, 9), {}, {"sales_sum"}},
    };
    for (const auto& c : cases) {
        const json answer = Reconcile(c.day, c.journal);
        EXPECT_EQ(Kinds(answer), c.kinds) << c.name << ": " << answer.dump(1);
        // The flag must be true exactly when the list of differences is empty.
        EXPECT_EQ(answer["agrees"], c.kinds.empty()) << c.name;
    }
}

TEST(JournalDay, ReportsAndTheClockAreNoReceipts)
{
    // The two sales alone make up 1050 and end at receipt 3, so the day agrees only if the three
    // reports are passed over.
    const json answer = Reconcile(Day(1050, 3), {Sale("2", 700), Sale("3", 350), Report("x_report"),
                                                 Report("z_report"), Report("clock")});
    EXPECT_EQ(answer["agrees"], true) << answer.dump(1);
    EXPECT_EQ(answer["journal_day"]["sales_receipts"], 2) << answer.dump(1);
    EXPECT_EQ(answer["journal_day"]["refund_receipts"], 0) << answer.dump(1);
}

TEST(JournalDay, TheDifferenceSaysWhatAndHowMuch)
{
    const json answer = Reconcile(Day(1550, 3), {Sale("1", 700), Sale("3", 350)});
    // Stops the test if the count is wrong, because the lines below index both entries: the sum
    // first, then the numbers.
    ASSERT_EQ(answer["differences"].size(), 2u) << answer.dump(1);
    const json& sum = answer["differences"][0];
    EXPECT_EQ(sum["tax_group"], 1);
    EXPECT_EQ(sum["register"], 1550);
    EXPECT_EQ(sum["journal"], 1050);
    EXPECT_NE(sum["message"].get<std::string>().find("500 more on the register"),
              std::string::npos);
    const json& numbers = answer["differences"][1];
    EXPECT_EQ(numbers["receipts"], json::array({2}));
    EXPECT_NE(numbers["message"].get<std::string>().find("receipts 2 were counted"),
              std::string::npos);
    EXPECT_EQ(answer["journal_day"]["sales_receipts"], 2);
    // Comes from payment "3" of both sales, 700 + 350.
    EXPECT_EQ(answer["journal_day"]["cash_payments"], 1050);
}

} // namespace
} // namespace TavroHub

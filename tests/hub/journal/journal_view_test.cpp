// The journal as the routes show it: times, the query's parameters, CSV.

#include "JournalView.h"

#include "JournalTotals.h"

#include <map>

#include <gtest/gtest.h>

namespace TavroHub {
namespace {

// Checks ParseUtc against dates, full times and malformed text, then UtcText in the other
// direction. A bare date means midnight UTC; a time needs the Z.
TEST(JournalView, UtcTimesReadAndWritten)
{
    // 1124064000000 is midnight on 2005-08-15. 21:30 adds 21.5 hours, or 77,400,000 ms, and the
    // fraction .123 adds 123 more. 29 February is accepted in the leap year 2024, while 30
    // February is refused.
    const struct {
        const char* text;
        bool ok;
        long long ms;
    } cases[] = {
        {"1970-01-01", true, 0},
        {"2005-08-15", true, 1124064000000LL},
        {"2005-08-15T21:30:00Z", true, 1124064000000LL + 77400000},
        {"2005-08-15T21:30:00.123Z", true, 1124064000000LL + 77400123},
        {"2024-02-29", true, 1709164800000LL},
        {"2005-02-30", false, 0},
        {"2005-13-01", false, 0},
        {"2005-08-15T24:00:00Z", false, 0},
        {"2005-08-15T21:30:00", false, 0}, // no zone: not UTC for sure
        {"2005-08-15T21:30:00+01:00", false, 0},
        {"2005-8-5", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        // Not 0, so the 1970 case, whose right answer is 0, fails if ParseUtc leaves the value
        // unset.
        long long ms = -1;
        EXPECT_EQ(ParseUtc(c.text, ms), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ms, c.ms) << c.text;
        }
    }
    // The milliseconds are written with three digits even when they are zero.
    EXPECT_EQ(UtcText(1124064000000LL + 77400123), "2005-08-15T21:30:00.123Z");
    EXPECT_EQ(UtcText(0), "1970-01-01T00:00:00.000Z");
}

TEST(JournalView, QueryParametersAreCheckedOneByOne)
{
    // Each bad row has one faulty parameter, and the error must begin with that parameter's name.
    // The limits are tried just outside both ends, 0 and 1001, and the 20-digit number does not
    // fit in a long long, so overflow has to be reported and not wrapped.
    const struct {
        std::map<std::string, std::string> params;
        const char* error; // "" when good
    } cases[] = {
        {{}, ""},
        {{{"register", "front"}, {"kind", "sale"}, {"outcome", "closed"}, {"limit", "1000"}}, ""},
        {{{"limit", "0"}}, "limit: must be 1..1000"},
        {{{"limit", "1001"}}, "limit: must be 1..1000"},
        {{{"limit", "5x"}}, "limit: must be 1..1000"},
        {{{"after", "-1"}}, "after: must be a sequence number (0 or more)"},
        {{{"after", "99999999999999999999"}}, "after: must be a sequence number (0 or more)"},
        {{{"from", "yesterday"}}, "from: must be a UTC date"},
        {{{"to", "2005-08-15T00:00"}}, "to: must be a UTC date"},
    };
    for (const auto& c : cases) {
        JournalQuery query;
        std::string error;
        // A parameter that was not sent reads as an empty string, which the reader must accept as
        // not given.
        auto get = [&](const char* name) {
            auto it = c.params.find(name);
            return it == c.params.end() ? std::string() : it->second;
        };
        const bool ok = ReadJournalQuery(get, query, 1000, error);
        EXPECT_EQ(ok, *c.error == 0) << error;
        if (*c.error) {
            // rfind from position 0 can match at the start alone, so this is a prefix test; the
            // message may go on after it.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        }
    }
    JournalQuery query;
    std::string error;
    std::map<std::string, std::string> params{
        {"from", "2005-08-15"}, {"after", "17"}, {"limit", "5"}};
    // operator[] adds an empty string for a name not in the map, which gives the same answer for
    // absent parameters as the lookup above.
    ASSERT_TRUE(ReadJournalQuery([&](const char* n) { return params[n]; }, query, 1000, error));
    EXPECT_EQ(query.fromMs, 1124064000000LL);
    EXPECT_EQ(query.afterSeq, 17);
    EXPECT_EQ(query.limit, 5);
}

TEST(JournalView, CsvQuotesWhatWouldSplitARow)
{
    JournalEntry e;
    e.seq = 3;
    e.key = "a,b";
    e.registerId = "front";
    e.operation = "sale";
    e.state = "closed";
    e.httpStatus = 200;
    // The product name holds quotes already escaped for JSON, so the CSV quoting has to work on
    // top of that escaping.
    e.request = R"({"route":"receipts","body":{"lines":[{"name":"Хлеб \"Бородинский\""}]}})";
    e.answer = {{"receipt_number", "12"}};
    e.serial = "ТС00000001";
    e.fiscal = "4711";
    e.zNumber = "8";
    const std::string row = RecordCsv(e);
    // The comma in the key forces quotes around it, while plain fields stay bare. The creation
    // time was not set and shows as the epoch.
    EXPECT_EQ(row.rfind("3,\"a,b\",front,sale,closed,200,12,,1970-01-01T00:00:00.000Z,", 0), 0u)
        << row;
    // The document column holds the request's body without its route. Each quote is doubled, so
    // the JSON escape \" becomes \"" inside the quoted field. The row ends in CR LF.
    EXPECT_NE(row.find("\"{\"\"lines\"\":[{\"\"name\"\":\"\"Хлеб \\\"\"Бородинский\\\"\"\"\"}]}\",,"
                       "ТС00000001,4711,8\r\n"),
              std::string::npos)
        << row;
}

// Checks the JSON form of one entry, first without a key and then with one; an empty key comes out
// as null, not as an empty string.
TEST(JournalView, ARecordShowsWhereAndWhenItWasAndANullKeyWithoutOne)
{
    JournalEntry e;
    e.seq = 9;
    e.registerId = "front";
    e.serial = "ТС00000001";
    e.fiscal = "4711";
    e.zNumber = "8";
    e.operation = "cash_in";
    e.state = "closed";
    e.request = R"({"route":"cash-in","body":{"sum":1500}})";
    const nlohmann::json record = RecordJson(e, {{"pending", 0, 1000}, {"closed", 200, 1250}});
    EXPECT_TRUE(record.at("key").is_null()) << record;
    EXPECT_EQ(record.at("serial_number"), "ТС00000001");
    EXPECT_EQ(record.at("fiscal_number"), "4711");
    EXPECT_EQ(record.at("z_number"), "8");
    // The document is the body of the request, without the route around it.
    EXPECT_EQ(record.at("document"), (nlohmann::json{{"sum", 1500}}));
    EXPECT_EQ(record.at("steps").at(1).at("at"), "1970-01-01T00:00:01.250Z");
    e.key = "k";
    // An empty list of steps is accepted too.
    EXPECT_EQ(RecordJson(e, {}).at("key"), "k");
}

TEST(JournalView, TotalsByTaxGroupAndPaymentAsTheRegisterSumsThem)
{
    ReceiptDocument receipt;
    // The flag after the quantity marks it as thousandths: 1999 * 333 / 1000 is 665.667. Each line
    // is rounded before it is summed, so group 2 is 666 + 501 = 1167.
    receipt.lines = {
        {"Хлеб", 350, 2, false, 1, 0},  // 700
        {"Сыр", 1999, 333, true, 2, 0}, // 665.667 -> 666
        {"Мёд", 1001, 500, true, 2, 0}, // 500.5 -> 501, half away from zero
        {"Вода", 50, 1, false, 0, 0},   // 50
    };
    // The 100 comes off tax group 1, leaving 700 - 100 = 600, and off the total, leaving 1817.
    receipt.discounts = {{"скидка", 1, 100}};
    // A sum of 0 stands for whatever is still due, here 1817 - 1000 = 817. That settles the
    // receipt, so the third payment must not appear in the totals.
    receipt.payments = {{0, 1000, ""}, {3, 0, ""}, {2, 500, "never reached"}};
    const json totals = ReceiptTotals(receipt);
    EXPECT_EQ(totals["total"], 700 + 666 + 501 + 50 - 100);
    EXPECT_EQ(totals["tax_groups"], (json{{"0", 50}, {"1", 600}, {"2", 1167}}));
    // Card 1000, cash the rest; the cheque after the receipt closed is not paid.
    EXPECT_EQ(totals["payments"], (json{{"0", 1000}, {"3", 817}}));

    JournalEntry e;
    e.totals = totals;
    // The request has no lines to add up, so the 1817 in the row can come only from the stored
    // totals.
    e.request = "{}";
    const std::string row = RecordCsv(e);
    EXPECT_NE(row.find(",1817,"), std::string::npos) << row;
}

} // namespace
} // namespace TavroHub

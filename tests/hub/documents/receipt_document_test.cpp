// The receipt document of POST /registers/{id}/receipts: what is taken,
// what is refused and with which field, under the register's own rules.

#include <gtest/gtest.h>

#include <string>

#include "ArgumentRanges.h"
#include "ReceiptDocument.h"

namespace {

using TavroHub::json;
using TavroHub::ReceiptDocument;

// Builds receipt documents as JSON and checks them in two stages. ParseReceipt first takes or
// refuses a document without knowing the register's level; FitsLevel and TextChanges then judge
// the parsed receipt against a level, so they need a ReceiptDocument that ParseReceipt has filled.
// Line and Sale give a valid item and a valid sale, and their extra argument replaces or adds
// keys, so a row states only what differs. On a refusal, field holds the path of the value at
// fault, such as lines[0].price, and the tests compare it whole. ParseCashMovement is checked at
// the end on bodies of its own.
json Line(json extra = json::object())
{
    json line{{"name", "Молоко"}, {"price", 350}, {"quantity", 1}, {"tax", 1}};
    line.update(extra);
    return line;
}

// The update replaces whole top-level keys and does not merge into them: a row that gives payments
// loses the default cash payment, and one that gives lines must build its items again with Line.
// The default payment has the sum 0, which stands for the rest of the receipt and is refused on
// any payment but the last.
json Sale(json extra = json::object())
{
    json doc{{"kind", "sale"},
             {"lines", json::array({Line()})},
             {"payments", json::array({{{"type", "cash"}, {"sum", 0}}})}};
    doc.update(extra);
    return doc;
}

// Used on both sides of the limit: 100 lines are taken, 101 are refused.
json Lines(std::size_t count)
{
    json lines = json::array();
    for (std::size_t i = 0; i < count; ++i) lines.push_back(Line());
    return lines;
}

// Counts characters, not bytes. The default letter takes two bytes in UTF-8, so Text(50) is 100
// bytes long, and a limit that counted bytes would fail the tests. The character is a string
// because it does not fit in one char.
std::string Text(std::size_t characters, const std::string& character = "Ж")
{
    std::string text;
    for (std::size_t i = 0; i < characters; ++i) text += character;
    return text;
}

struct BadDocument {
    const char* what;
    json body;
    const char* field;
};

TEST(ReceiptDocument, RefusesEachFaultNamingItsField)
{
    // Number rows sit one step past what is taken: quantity 0x1000000 is 16777216 where 16777215
    // passes, tax is 128 where 127 passes, and a payment comment has 15 characters where 14 pass.
    // The quantity 1.2345 would be 1234.5 thousandths, which is no whole count. The no name row
    // sends a null, since update sets the key and does not remove it. In the last row the comment
    // counts as one more line, so 100 lines that pass alone become too many.
    const BadDocument cases[] = {
        {"not a kind", Sale({{"kind", "return"}}), "kind"},
        {"no lines", Sale({{"lines", json::array()}}), "lines"},
        {"a line not an object", Sale({{"lines", json::array({1})}}), "lines[0]"},
        {"no name", Sale({{"lines", json::array({Line({{"name", nullptr}})})}}), "lines[0].name"},
        {"fractional price", Sale({{"lines", json::array({Line({{"price", 3.5}})})}}),
         "lines[0].price"},
        {"negative price", Sale({{"lines", json::array({Line({{"price", -1}})})}}),
         "lines[0].price"},
        {"zero quantity", Sale({{"lines", json::array({Line({{"quantity", 0}})})}}),
         "lines[0].quantity"},
        {"four decimals", Sale({{"lines", json::array({Line({{"quantity", 1.2345}})})}}),
         "lines[0].quantity"},
        {"quantity beyond 24 bits",
         Sale({{"lines", json::array({Line({{"quantity", 0x1000000}})})}}), "lines[0].quantity"},
        {"tax group that would wrap", Sale({{"lines", json::array({Line({{"tax", 128}})})}}),
         "lines[0].tax"},
        {"negative tax group", Sale({{"lines", json::array({Line({{"tax", -1}})})}}),
         "lines[0].tax"},
        {"article beyond 31 bits",
         Sale({{"lines", json::array({Line({{"article", 0x80000000LL}})})}}), "lines[0].article"},
        {"zero discount", Sale({{"discounts", json::array({{{"tax", 1}, {"sum", 0}}})}}),
         "discounts[0].sum"},
        {"unknown payment type",
         Sale({{"payments", json::array({{{"type", "bitcoin"}, {"sum", 0}}})}}),
         "payments[0].type"},
        {"the rest before the last payment",
         Sale({{"payments",
                json::array({{{"type", "cash"}, {"sum", 0}}, {{"type", "card"}, {"sum", 1}}})}}),
         "payments[0].sum"},
        {"payment comment of 15",
         Sale({{"payments", json::array({{{"type", "cash"}, {"sum", 0}, {"comment", Text(15)}}})}}),
         "payments[0].comment"},
        {"101 lines", Sale({{"lines", Lines(101)}}), "lines"},
        // A misspelt field would print the receipt without what it asked for.
        {"discount for discounts", Sale({{"discount", json::array({{{"tax", 1}, {"sum", 10}}})}}),
         "discount"},
        {"unknown line field", Sale({{"lines", json::array({Line({{"qty", 2}})})}}),
         "lines[0].qty"},
        {"unknown discount field",
         Sale({{"discounts", json::array({{{"tax", 1}, {"sum", 10}, {"percent", 5}}})}}),
         "discounts[0].percent"},
        {"unknown payment field",
         Sale({{"payments", json::array({{{"type", "cash"}, {"sum", 0}, {"change", 5}}})}}),
         "payments[0].change"},
        {"exact texts not a boolean", Sale({{"exact_texts", 1}}), "exact_texts"},
        {"100 lines and a comment", Sale({{"lines", Lines(100)}, {"comment", "Спасибо"}}), "lines"},
    };
    for (const BadDocument& c : cases) {
        ReceiptDocument receipt;
        std::string field, why;
        EXPECT_FALSE(TavroHub::ParseReceipt(c.body, receipt, field, why)) << c.what;
        // The whole path must match, index included, so a fault reported on the parent, such as
        // lines for lines[0].tax, fails the case.
        EXPECT_EQ(field, c.field) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(ReceiptDocument, TakesWhatTheRegisterPrintsOrCuts)
{
    // These rows pass the parse alone. A name of 60 is longer than any level prints, and the tax
    // group 127 is beyond the groups of each level tested below; both are left for FitsLevel and
    // TextChanges, which know the level.
    const struct {
        const char* what;
        json body;
    } cases[] = {
        {"the smallest sale", Sale()},
        {"a refund", Sale({{"kind", "refund"}})},
        // The register cuts names and the comment line; so does the object.
        {"a name of 60", Sale({{"lines", json::array({Line({{"name", Text(60)}})})}})},
        {"a comment of 40", Sale({{"comment", Text(40)}})},
        {"payment comment of 14",
         Sale(
             {{"payments", json::array({{{"type", "cash"}, {"sum", 0}, {"comment", Text(14)}}})}})},
        {"100 lines", Sale({{"lines", Lines(100)}})},
        {"the largest tax group the byte carries",
         Sale({{"lines", json::array({Line({{"tax", 127}})})}})},
        {"the largest quantity", Sale({{"lines", json::array({Line({{"quantity", 0xFFFFFF}})})}})},
    };
    for (const auto& c : cases) {
        ReceiptDocument receipt;
        std::string field, why;
        EXPECT_TRUE(TavroHub::ParseReceipt(c.body, receipt, field, why))
            << c.what << ": " << field << " " << why;
    }
}

TEST(ReceiptDocument, ReadsQuantitiesAsUnitsOrThousandths)
{
    // The value decides the scale, not how the number is written: 2.0 is two units just like 2,
    // not 2000 thousandths. A fraction turns the count into thousandths, so 1.5 becomes 1500 with
    // weighed set.
    const struct {
        json quantity;
        long count;
        bool weighed;
    } cases[] = {{2, 2, false}, {2.0, 2, false}, {0.255, 255, true}, {1.5, 1500, true}};
    for (const auto& c : cases) {
        ReceiptDocument receipt;
        std::string field, why;
        ASSERT_TRUE(TavroHub::ParseReceipt(
            Sale({{"lines", json::array({Line({{"quantity", c.quantity}})})}}), receipt, field,
            why))
            << c.quantity;
        EXPECT_EQ(receipt.lines[0].count, c.count) << c.quantity;
        // The count means nothing without this flag, which tells 255 units from 0.255 of one.
        EXPECT_EQ(receipt.lines[0].weighed, c.weighed) << c.quantity;
    }
}

TEST(ReceiptDocument, TaxGroupsFollowTheRegistersLevel)
{
    // Six groups below level 1, five from it; a discount line is checked
    // like an item line.
    const struct {
        // Groups are numbered from 0, so six groups end at 5 and five end at 4; the rows take the
        // last group that fits and the first that does not.
        std::uint32_t level;
        long tax;
        bool discount;
        bool fits;
    } cases[] = {{0, 5, false, true},  {0, 6, false, false}, {1, 4, false, true},
                 {1, 5, false, false}, {2, 5, false, false}, {1, 5, true, false},
                 {1, 4, true, true}};
    for (const auto& c : cases) {
        json body = c.discount ? Sale({{"discounts", json::array({{{"tax", c.tax}, {"sum", 10}}})}})
                               : Sale({{"lines", json::array({Line({{"tax", c.tax}})})}});
        ReceiptDocument receipt;
        std::string field, why;
        // The parse must succeed even in the rows that do not fit, because the level is not among
        // its arguments; the refusal has to come from FitsLevel.
        ASSERT_TRUE(TavroHub::ParseReceipt(body, receipt, field, why));
        EXPECT_EQ(TavroHub::FitsLevel(receipt, c.level, field, why), c.fits)
            << "level " << c.level << " tax " << c.tax;
        if (!c.fits) {
            EXPECT_EQ(field, c.discount ? "discounts[0].tax" : "lines[0].tax");
        }
    }
}

// A document that asks for exact texts is refused where the register would
// print a text otherwise than written; without the ask the same texts print
// as the register cuts them, and each is named with what it prints.
TEST(ReceiptDocument, ExactTextsAreRefusedWhereTheRegisterWouldChangeThem)
{
    // Names are cut to 50 characters at level 1 and to 25 at level 0, the comment to 27. The NUL
    // row passes a length of 5, as a plain literal would end at the NUL before the test began. The
    // tab row counts as a change although its printed text equals the one written. The last row is
    // 7 characters plus 7, just the 14 that the parse allows, so only the numero sign is at issue.
    const struct {
        const char* what;
        json body;
        std::uint32_t level;
        const char* field; // empty: it fits
        std::string printed;
    } cases[] = {
        {"a name of 50 at level 1", Sale({{"lines", json::array({Line({{"name", Text(50)}})})}}), 1,
         "", ""},
        {"a name of 51 at level 1", Sale({{"lines", json::array({Line({{"name", Text(51)}})})}}), 1,
         "lines[0].name", Text(50)},
        {"a name of 26 at level 0", Sale({{"lines", json::array({Line({{"name", Text(26)}})})}}), 0,
         "lines[0].name", Text(25)},
        {"Cyrillic prints as written", Sale({{"lines", json::array({Line({{"name", "Хлеб"}})})}}),
         1, "", ""},
        {"a Ukrainian i the register lacks",
         Sale({{"lines", json::array({Line({{"name", "Хліб №1"}})})}}), 1, "lines[0].name",
         "Хлiб N1"},
        {"a character of no code page",
         Sale({{"lines", json::array({Line({{"name", "Milk \u2603"}})})}}), 1, "lines[0].name",
         "Milk ?"},
        {"a NUL", Sale({{"lines", json::array({Line({{"name", std::string("Mi\0lk", 5)}})})}}), 1,
         "lines[0].name", "Mi"},
        {"a tab", Sale({{"lines", json::array({Line({{"name", "Mi\tlk"}})})}}), 1, "lines[0].name",
         "Mi\tlk"},
        {"a comment of 28", Sale({{"comment", Text(28)}}), 1, "comment", Text(27)},
        {"a discount name of 51",
         Sale({{"discounts", json::array({{{"name", Text(51)}, {"tax", 1}, {"sum", 10}}})}}), 1,
         "discounts[0].name", Text(50)},
        {"a payment comment of 14 with a numero sign",
         Sale({{"payments",
                json::array({{{"type", "cash"}, {"sum", 0}, {"comment", "Карта №" + Text(7)}}})}}),
         1, "payments[0].comment", "Карта N" + Text(7)},
    };
    for (const auto& c : cases) {
        // Every row runs twice on the same texts, so the only difference between a refusal and an
        // acceptance is exact_texts.
        for (bool exact : {true, false}) {
            json body = c.body;
            body["exact_texts"] = exact;
            ReceiptDocument receipt;
            std::string field, why;
            ASSERT_TRUE(TavroHub::ParseReceipt(body, receipt, field, why)) << c.what << why;
            // A refusal needs both the ask and a text that would change. The name of 51 is refused
            // when exact is true and taken when it is false; the name of 50 is taken both times.
            const bool refused = exact && *c.field != 0;
            EXPECT_EQ(TavroHub::FitsLevel(receipt, c.level, field, why), !refused)
                << c.what << (exact ? " (exact)" : "") << ": " << why;
            if (refused) {
                EXPECT_EQ(field, c.field) << c.what;
            }
            const std::vector<TavroHub::TextChange> changes =
                TavroHub::TextChanges(receipt, c.level);
            // What TextChanges returns is compared only in the runs without exact_texts: a row
            // that fits must give an empty list, and a row with a field goes on to the checks
            // below.
            if (*c.field == 0 || exact) {
                EXPECT_TRUE(changes.empty() || exact) << c.what;
                continue;
            }
            // Stops the test before changes[0] is read from an empty list.
            ASSERT_EQ(changes.size(), 1u) << c.what;
            EXPECT_EQ(changes[0].field, c.field) << c.what;
            EXPECT_EQ(changes[0].printed, c.printed) << c.what;
        }
    }
}

// Every text that changes is named, in the document's order.
TEST(ReceiptDocument, NamesEveryTextTheRegisterChanges)
{
    // One text is left alone and three change, each for its own reason: the first line prints as
    // written, the second name is too long for level 0, the third holds a letter the register
    // lacks, and the comment is over 27 characters.
    json body = Sale(
        {{"lines", json::array({Line(), Line({{"name", Text(30)}}), Line({{"name", "Хліб"}})})},
         {"comment", Text(30, "ю")}});
    ReceiptDocument receipt;
    std::string field, why;
    ASSERT_TRUE(TavroHub::ParseReceipt(body, receipt, field, why)) << why;
    const std::vector<TavroHub::TextChange> changes = TavroHub::TextChanges(receipt, 0);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].field, "lines[1].name");
    EXPECT_EQ(changes[0].printed, Text(25));
    EXPECT_EQ(changes[1].field, "lines[2].name");
    EXPECT_EQ(changes[1].printed, "Хлiб");
    EXPECT_EQ(changes[2].field, "comment");
    // The comment has its own limit of 27, which does not follow the level as the names' limit
    // does: a comment of 28 is cut to the same length at level 1.
    EXPECT_EQ(changes[2].printed, Text(27, "ю"));
    // The same parsed receipt can be judged again at another level. At level 1 the name of 30 is
    // under the limit of 50, which leaves the replaced letter and the long comment.
    EXPECT_TRUE(TavroHub::TextChanges(receipt, 1).size() == 2u) << "a name of 30 fits level 1";
}

TEST(ReceiptDocument, CashMovementIsAPositiveSum)
{
    // The sum runs from 1 to 0x7FFFFFFF, or 2147483647, the largest value a 32-bit long holds; the
    // next one up is refused, not wrapped to a negative sum. A missing sum and the text "5" are
    // refused too, so no default and no conversion steps in.
    const struct {
        json body;
        bool ok;
    } cases[] = {{{{"sum", 1}}, true},   {{{"sum", 0x7FFFFFFF}}, true},    {{{"sum", 0}}, false},
                 {{{"sum", -5}}, false}, {{{"sum", 0x80000000LL}}, false}, {json::object(), false},
                 {{{"sum", "5"}}, false}};
    for (const auto& c : cases) {
        long sum = 0;
        std::string field, why;
        EXPECT_EQ(TavroHub::ParseCashMovement(c.body, sum, field, why), c.ok) << c.body;
    }
}

} // namespace

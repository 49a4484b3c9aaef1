/*
 * Holds the table of commands the tool accepts and builds the help from it. Commands() owns the
 * one table; FindCommand searches it for the parser, while CommandUsage and UsageText turn its
 * rows into text, so a changed row changes parsing and help together. Limits come from the shared
 * range and text constants and are only stored here: CheckArgument applies them, and the
 * argument's kind decides whether it reads min, max or neither.
 */
#include "CommandGrammar.h"

#include "ArgumentRanges.h"
#include "Connection.h"

namespace TavroCli {

namespace {
// The ranges are the fiscal printer object's: what it refuses, the tool
// refuses before the port is touched.
namespace Ranges = Tavro::Ranges;
// Bounds of PASS for the X, Z and periodic reports. The cashier command has its own,
// kShortPassword.
constexpr std::int64_t kPasswordMin = Ranges::kReportPassword.min;
constexpr std::int64_t kPasswordMax = Ranges::kReportPassword.max;
constexpr std::int64_t kMoneyMax = Ranges::kSum.max;
constexpr std::int64_t kTaxGroupMin = Ranges::kTaxGroup.min;
constexpr std::int64_t kTaxGroupMax = Ranges::kTaxGroup.max;
// Texts the register cuts are taken at any length, as the object takes
// them; those it refuses are refused here with the register's limit.
namespace Texts = Tavro::Texts;
// Of these six limits the parser applies only kPaymentCommentMax and kReceiptTextMax, whose
// arguments are of kind Text. The other four go with CutText, where a longer text is accepted.
constexpr std::int64_t kItemNameMax = Texts::kItemName;
constexpr std::int64_t kCommentMax = Texts::kComment;
constexpr std::int64_t kPaymentCommentMax = Texts::kPaymentComment;
constexpr std::int64_t kReceiptTextMax = Texts::kReceiptText;
constexpr std::int64_t kCashierNameMax = Texts::kCashierName;
constexpr std::int64_t kDisplayTextMax = Texts::kDisplayText;
} // namespace

// Built on the first call and not changed afterwards, so the row pointers that FindCommand
// returns, and that CommandCall::row keeps, stay valid while the program runs.
const std::vector<GrammarRow>& Commands()
{
    // A name must be unique, as FindCommand returns the first match, and optional arguments must
    // come last, as the parser stops at the first one left out. The zeros given as min and max for
    // times, dates and quantities are not read; CheckArgument has other tests for those kinds. The
    // help lists the rows in this order.
    static const std::vector<GrammarRow> table = {
        {CommandId::Status,
         "status",
         {},
         {},
         "serial and fiscal number, firmware, protocol level, status bits"},
        {CommandId::Date, "date", {}, {}, "the register's date (DDMMYYYY)"},
        {CommandId::Time, "time", {}, {}, "the register's time (HHMMSS)"},
        {CommandId::SetTime,
         "set-time",
         {{"HHMMSS", ArgKind::TimeDigits, 0, 0, false}},
         {},
         "set the register's clock"},
        {CommandId::SetDate,
         "set-date",
         {{"DDMMYYYY", ArgKind::DateDigits, 0, 0, false}},
         {},
         "set the register's date (DDMMYY also taken; refused by a fiscalised register)"},
        {CommandId::Feed, "feed", {}, {}, "feed the paper"},
        {CommandId::Display,
         "display",
         {{"TEXT", ArgKind::CutText, 0, kDisplayTextMax, false}},
         {{"--header", "on the header line"}, {"--right", "aligned right"}},
         "show a line on the customer display (its first 20 characters)"},
        {CommandId::Drawer, "drawer", {}, {}, "open the cash drawer"},
        {CommandId::XReport,
         "x-report",
         {{"PASS", ArgKind::Number, kPasswordMin, kPasswordMax, false}},
         {},
         "print the X report with the report password"},
        {CommandId::ZReport,
         "z-report",
         {{"PASS", ArgKind::Number, kPasswordMin, kPasswordMax, false}},
         {},
         "print the Z report (closes the day) with the report password"},
        {CommandId::CashSum, "cash-sum", {}, {}, "the cash in the drawer"},
        {CommandId::Taxes,
         "taxes",
         {},
         {},
         "the tax table: the rate of each tax group and the tax type"},
        {CommandId::ReadMemory,
         "read-memory",
         {{"AREA", ArgKind::MemoryArea, 0, 0xFF, false},
          {"ADDR", ArgKind::Number, 0, 0xFFFF, false},
          {"COUNT", ArgKind::Number, 1, 127, false}},
         {},
         "hex dump of COUNT bytes of register memory (alone on its connection)"},
        {CommandId::Begin, "begin", {}, {}, "open a sales receipt"},
        {CommandId::BeginRefund, "begin-refund", {}, {}, "open a refund receipt"},
        {CommandId::Sale,
         "sale",
         {{"NAME", ArgKind::CutText, 0, kItemNameMax, false},
          {"TAX", ArgKind::Number, kTaxGroupMin, kTaxGroupMax, false},
          {"PRICE", ArgKind::Money, 0, kMoneyMax, false},
          {"QTY", ArgKind::Quantity, 0, 0, false},
          {"ART", ArgKind::Number, Ranges::kArticle.min, Ranges::kArticle.max, true}},
         {},
         "an item line: tax group, price in kopecks, quantity (1.5 = fractional)"},
        {CommandId::Refund,
         "refund",
         {{"NAME", ArgKind::CutText, 0, kItemNameMax, false},
          {"TAX", ArgKind::Number, kTaxGroupMin, kTaxGroupMax, false},
          {"PRICE", ArgKind::Money, 0, kMoneyMax, false},
          {"QTY", ArgKind::Quantity, 0, 0, false},
          {"ART", ArgKind::Number, Ranges::kArticle.min, Ranges::kArticle.max, true}},
         {},
         "an item line on a refund receipt"},
        {CommandId::Discount,
         "discount",
         {{"NAME", ArgKind::CutText, 0, kItemNameMax, false},
          {"TAX", ArgKind::Number, kTaxGroupMin, kTaxGroupMax, false},
          {"SUM", ArgKind::Money, 0, kMoneyMax, false}},
         {},
         "a discount line of SUM kopecks on a sales receipt"},
        {CommandId::Comment,
         "comment",
         {{"TEXT", ArgKind::CutText, 0, kCommentMax, false}},
         {},
         "a comment line on the receipt"},
        {CommandId::Pay,
         "pay",
         {{"TYPE", ArgKind::Number, Ranges::kPaymentType.min, Ranges::kPaymentType.max, false},
          {"SUM", ArgKind::Money, 0, kMoneyMax, false},
          {"COMMENT", ArgKind::Text, 0, kPaymentCommentMax, true}},
         {},
         "payment: TYPE 0 card, 1 credit, 2 cheque, 3 cash; SUM 0 pays the rest"},
        {CommandId::Cancel, "cancel", {}, {}, "cancel the open receipt"},
        {CommandId::CashIn,
         "cash-in",
         {{"SUM", ArgKind::Money, 0, kMoneyMax, false}},
         {},
         "put SUM kopecks into the drawer"},
        {CommandId::CashOut,
         "cash-out",
         {{"SUM", ArgKind::Money, 0, kMoneyMax, false}},
         {},
         "take SUM kopecks out of the drawer"},
        {CommandId::DateReport,
         "date-report",
         {{"FROM", ArgKind::FullDate, 0, 0, false},
          {"TO", ArgKind::FullDate, 0, 0, false},
          {"PASS", ArgKind::Number, kPasswordMin, kPasswordMax, false}},
         {{"--short", "the short form"}},
         "periodic report of the days FROM..TO (DDMMYYYY)"},
        {CommandId::NumberReport,
         "number-report",
         {{"FROM", ArgKind::Number, Ranges::kReportNumber.min, Ranges::kReportNumber.max, false},
          {"TO", ArgKind::Number, Ranges::kReportNumber.min, Ranges::kReportNumber.max, false},
          {"PASS", ArgKind::Number, kPasswordMin, kPasswordMax, false}},
         {},
         "periodic report of the Z reports FROM..TO"},
        {CommandId::Cashier,
         "cashier",
         {{"NUM", ArgKind::Number, Ranges::kCashierNumber.min, Ranges::kCashierNumber.max, false},
          {"PASS", ArgKind::Number, Ranges::kShortPassword.min, Ranges::kShortPassword.max, false},
          {"NAME", ArgKind::CutText, 0, kCashierNameMax, false}},
         {},
         "register cashier NUM with a password; an empty NAME removes the cashier"},
        {CommandId::HeadText,
         "head-text",
         {{"TEXT", ArgKind::Text, 0, kReceiptTextMax, false}},
         {},
         "the header line of the receipts (a second head-text replaces the first)"},
        {CommandId::BottomText,
         "bottom-text",
         {{"TEXT", ArgKind::Text, 0, kReceiptTextMax, false}},
         {},
         "a footer line for the receipts"},
    };
    return table;
}

// The match is exact and case-sensitive. Null is an ordinary answer: the parser uses it to tell an
// optional argument from the start of the next command, so each new command name is also a word
// that such an argument can no longer hold.
const GrammarRow* FindCommand(const std::string& name)
{
    for (const GrammarRow& row : Commands()) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

// Optional arguments and flags go in brackets: the sale row gives 'sale NAME TAX PRICE QTY [ART]'
// and date-report gives 'date-report FROM TO PASS [--short]'. Flags are listed last, though the
// parser also takes them between arguments.
std::string CommandUsage(const GrammarRow& row)
{
    std::string line = row.name;
    for (const ArgRule& arg : row.args) {
        line += ' ';
        line += arg.optional ? "[" + std::string(arg.name) + "]" : arg.name;
    }
    for (const FlagRule& flag : row.flags) {
        line += " [";
        line += flag.name;
        line += ']';
    }
    return line;
}

const char* UsageLine()
{
    return "usage: tavro-cli --port N [--baud B] COMMAND [ARGS] [COMMAND [ARGS]]...";
}

// Each command line is added with a newline before it, not after it, so the text ends without one.
std::string UsageText()
{
    std::string text = std::string(UsageLine()) + "\n" + PortWordHelp() +
                       "\n"
                       "  Numbers are decimal or 0x-hexadecimal; sums are in kopecks. Several\n"
                       "  commands run in order on one connection (opening it cancels a receipt\n"
                       "  left open); the first that fails stops the run.\n"
                       "  Exit code 0: done; 1: a command failed; 2: a wrong command line.\n"
                       "commands:";
    // A console is 80 columns wide: the help of a command wraps under itself.
    constexpr std::size_t kHelpColumn = 38;
    // One column short of 80, since a console may wrap by itself when its last column is filled.
    // This leaves 79 - 38 = 41 columns for the help words.
    constexpr std::size_t kWidth = 79;
    for (const GrammarRow& row : Commands()) {
        std::string line = "  " + CommandUsage(row);
        // Pads so that the help words start in one column. 'date-report FROM TO PASS [--short]' is
        // 34 characters plus the indent of 2, so it gets two more spaces. A usage that reaches
        // column 38 is not padded, and its help follows on the same line or wraps.
        if (line.size() < kHelpColumn)
            line.resize(kHelpColumn, ' ');
        else
            line += ' ';
        const std::string help = row.help;
        std::size_t at = 0;
        while (at < help.size()) {
            std::size_t end = help.find(' ', at);
            if (end == std::string::npos) end = help.size();
            const std::string word = help.substr(at, end - at);
            // True while the line holds nothing but padding. Such a line takes its word without a
            // width test, so a word wider than the help column stands alone and sticks out instead
            // of leaving an empty line above it.
            const bool first = line.size() <= kHelpColumn;
            // The 1 is the space between words: a line of 70 takes a word of 8, which makes 79,
            // while a word of 9 makes 80 and wraps.
            if (!first && line.size() + 1 + word.size() > kWidth) {
                text += "\n" + line;
                line = std::string(kHelpColumn, ' ');
            } else if (!first) {
                line += ' ';
            }
            line += word;
            at = end + 1;
        }
        // Adds the last line of the command, which the wrapping branch has not written.
        text += "\n" + line;
    }
    return text;
}

} // namespace TavroCli

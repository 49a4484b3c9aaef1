// The commands tavro-cli understands and the shape of their arguments. This
// is the tool's whole grammar: the parser reads it, the help text is printed
// from it, and the runner dispatches on its identifiers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TavroCli {

// Every command runs through the fiscal printer object except read-memory,
// which needs the bare driver and so a connection of its own.
enum class CommandId {
    Status,
    Date,
    Time,
    SetTime,
    SetDate,
    Feed,
    Display,
    Drawer,
    XReport,
    ZReport,
    CashSum,
    Taxes,
    ReadMemory,
    // Receipts, cash, reports by range, cashiers and receipt texts.
    Begin,
    BeginRefund,
    Sale,
    Refund,
    Discount,
    Comment,
    Pay,
    Cancel,
    CashIn,
    CashOut,
    DateReport,
    NumberReport,
    Cashier,
    HeadText,
    BottomText,
};

enum class ArgKind {
    Number,     // decimal or 0x-prefixed hexadecimal, within [min, max]
    MemoryArea, // a memory area the register accepts (0x10..0x18, 0xC0..0xC4)
    TimeDigits, // HHMMSS
    DateDigits, // DDMMYYYY as the object's Date, or the older DDMMYY
    Text,       // printable text, at most max characters (the register refuses more)
    CutText,    // printable text of any length; the register prints its first max
    Money,      // a sum in the smallest money unit (kopecks), 0..max
    Quantity,   // whole units ("2"), or up to three decimals ("1.5", "0,250")
    FullDate,   // DDMMYYYY
};

struct ArgRule {
    const char* name;
    ArgKind kind;
    std::int64_t min;
    std::int64_t max;
    bool optional;
};

struct FlagRule {
    const char* name; // "--header"
    const char* help;
};

struct GrammarRow {
    CommandId id;
    const char* name;
    std::vector<ArgRule> args;
    std::vector<FlagRule> flags;
    const char* help;
};

const std::vector<GrammarRow>& Commands();
const GrammarRow* FindCommand(const std::string& name);

// "read-memory AREA ADDR COUNT"
std::string CommandUsage(const GrammarRow& row);

// The first line of the help, repeated after every usage error.
const char* UsageLine();
// The help text printed by --help.
std::string UsageText();

} // namespace TavroCli

/*
 * Turns the words of a command line into one checked Invocation, or into a one-line error.
 * ParseArguments walks the words once with a single index: first the connection options, then the
 * commands, each looked up in the grammar table and given its arguments in the table's order.
 * CheckArgument tests a word by the kind of its rule and fills an ArgValue; CheckRange then
 * compares two stored numbers once the command is complete. The first error ends the parse, and
 * the result then carries no invocation.
 */
#include "CliArguments.h"

#include <cctype>

#include "ArgumentRanges.h"
#include "Connection.h"
#include "DateTimeTexts.h"

namespace TavroCli {

bool CommandCall::HasFlag(const char* name) const
{
    for (const std::string& flag : flags) {
        if (flag == name) return true;
    }
    return false;
}

// Null means the index lies past the arguments given, as with an optional one left out. The
// pointer goes into args, so it lasts only until that vector changes.
const ArgValue* CommandCall::Arg(std::size_t index) const
{
    return index < args.size() ? &args[index] : nullptr;
}

// Accepts digits only: a sign, a space or an empty text gives nullopt, so a result is never
// negative and the Money check needs no lower bound. '0x1F' gives 1 * 16 + 15 = 31. A bare '0x' is
// too short for the prefix test and fails on its 'x'.
std::optional<std::int64_t> ParseNumber(const std::string& text)
{
    std::size_t pos = 0;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        pos = 2;
    }
    // Twelve digits at most keep the sum below from overflowing: the largest hexadecimal value is
    // 2^48 - 1. Leading zeros count toward the twelve.
    if (pos >= text.size() || text.size() - pos > 12) return std::nullopt;
    std::int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// '2' gives count 2, '1.5' gives 1 * 1000 + 500 = 1500 with partial set, and '2.0' gives 2000,
// also partial. Both sides of a separator need a digit, so '.5' and '5.' are refused.
std::optional<Quantity> ParseQuantity(const std::string& text)
{
    const std::size_t separator = text.find_first_of(".,");
    const std::string whole = text.substr(0, separator);
    const std::string decimals =
        separator == std::string::npos ? std::string() : text.substr(separator + 1);
    if (whole.empty() || whole.size() > 8) return std::nullopt;
    if (separator != std::string::npos && (decimals.empty() || decimals.size() > 3))
        return std::nullopt;
    // A second separator lands in decimals and fails here, as in '1.2.3'. After this loop
    // std::stoll sees short runs of digits and cannot throw.
    for (const std::string* part : {&whole, &decimals}) {
        for (unsigned char c : *part) {
            if (!std::isdigit(c)) return std::nullopt;
        }
    }
    Quantity quantity;
    quantity.count = std::stoll(whole);
    if (separator != std::string::npos) {
        std::string thousandths = decimals;
        thousandths.resize(3, '0');
        quantity.count = quantity.count * 1000 + std::stoll(thousandths);
        quantity.partial = true;
    }
    if (!Tavro::Ranges::kItemCount.Holds(quantity.count)) return std::nullopt;
    return quantity;
}

// '310125' becomes '3101' + '20' + '25' = '31012025'. Only the length is looked at, and a text of
// another length comes back unchanged, so the digits must be checked separately.
std::string FullDateDigits(const std::string& digits)
{
    return digits.size() == 6 ? digits.substr(0, 4) + "20" + digits.substr(4) : digits;
}

std::size_t CharacterCount(const std::string& utf8)
{
    return Tavro::Texts::CharacterCount(utf8);
}

std::string Quoted(const std::string& utf8)
{
    constexpr std::size_t kShown = 40;
    std::string shown;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // UTF-8 continuation bytes have the form 10xxxxxx. Counting only the other bytes makes the
        // loop stop at the start of the 41st character, so the cut does not split one.
        const bool starts = (c & 0xC0) != 0x80;
        if (starts && ++characters > kShown) break;
        shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    const std::size_t total = CharacterCount(utf8);
    if (total <= kShown) return "'" + shown + "'";
    return "'" + shown + "...' (" + std::to_string(total) + " characters)";
}

namespace {

// Puts each new digit in front: 25 gives '9', then '19', so '0x19'. The do loop runs once for 0
// and gives '0x0'. The value must not be negative.
std::string Hex(std::int64_t value)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), digits[value % 16]);
        value /= 16;
    } while (value > 0);
    return "0x" + text;
}

using Tavro::DigitPair;
using Tavro::IsDigits;

// A range of days or of Z reports must not run backwards: the register would
// refuse it with a bare protocol error.
std::string CheckRange(const CommandCall& call)
{
    if (call.row->id != CommandId::DateReport && call.row->id != CommandId::NumberReport) return {};
    // Plain comparison works for both commands, as dates are stored as YYYYMMDD and reports by
    // their number. FROM and TO are required arguments, so both entries exist once the parser gets
    // here. Equal ends pass as a range of one.
    if (call.args[0].number <= call.args[1].number) return {};
    return std::string(call.row->name) + " FROM " + Quoted(call.args[0].text) + " is after TO " +
           Quoted(call.args[1].text);
}

// Checks one argument; returns an error text, empty when the value is good.
std::string CheckArgument(const GrammarRow& command, const ArgRule& rule, const std::string& text,
                          ArgValue& value)
{
    const std::string what = std::string(command.name) + " " + rule.name + " " + Quoted(text);
    value.text = text;
    switch (rule.kind) {
        case ArgKind::Number:
        case ArgKind::MemoryArea: {
            const std::optional<std::int64_t> number = ParseNumber(text);
            if (!number) return what + " is not a number";
            if (*number < rule.min || *number > rule.max) {
                return what + " is out of range " + std::to_string(rule.min) + ".." +
                       std::to_string(rule.max);
            }
            // The rule's range is only the outer limit; the two accepted blocks are tested here.
            // The message adds the hexadecimal form to show up a forgotten 0x: a typed 25 is 0x19
            // and is refused.
            if (rule.kind == ArgKind::MemoryArea &&
                !((*number >= 0x10 && *number <= 0x18) || (*number >= 0xC0 && *number <= 0xC4))) {
                return what + " is not a memory area (0x10..0x18 or 0xC0..0xC4), it is " +
                       Hex(*number);
            }
            value.number = *number;
            return {};
        }
        case ArgKind::TimeDigits:
            if (!IsDigits(text, 6)) return what + " must be six digits HHMMSS";
            if (!Tavro::IsTimeText(text)) return what + " is not a time of day";
            return {};
        case ArgKind::DateDigits: {
            if (!IsDigits(text, 8) && !IsDigits(text, 6))
                return what + " must be eight digits DDMMYYYY (or six DDMMYY)";
            // The object takes the date with its century, as its getter
            // gives it; the short form means 20YY.
            const std::string full = FullDateDigits(text);
            // The check and the number use the full date, but value.text keeps the word as typed.
            // Code that reads the text must pass it through FullDateDigits, or six digits stay
            // six.
            if (!Tavro::IsDateText(full)) return what + " is not a date";
            value.number = Tavro::DateTextKey(full);
            return {};
        }
        case ArgKind::Money: {
            const std::optional<std::int64_t> number = ParseNumber(text);
            if (!number) return what + " is not a sum in kopecks";
            if (*number > rule.max)
                return what + " is more than " + std::to_string(rule.max) + " kopecks";
            value.number = *number;
            return {};
        }
        case ArgKind::Quantity: {
            const std::optional<Quantity> quantity = ParseQuantity(text);
            if (!quantity)
                return what + " is not a quantity (" +
                       std::to_string(Tavro::Ranges::kItemCount.min) + ".." +
                       std::to_string(Tavro::Ranges::kItemCount.max) +
                       ", or up to three decimals as 1.5)";
            value.number = quantity->count;
            value.partial = quantity->partial;
            return {};
        }
        case ArgKind::FullDate: {
            if (!IsDigits(text, 8)) return what + " must be eight digits DDMMYYYY";
            // The register keeps two year digits: the object drops the century.
            const int year = DigitPair(text, 4) * 100 + DigitPair(text, 6);
            if (!Tavro::Ranges::kYear.Holds(year))
                return what + " is not a year of " + std::to_string(Tavro::Ranges::kYear.min) +
                       ".." + std::to_string(Tavro::Ranges::kYear.max);
            if (!Tavro::IsDateText(text)) return what + " is not a date";
            value.number = Tavro::DateTextKey(text);
            return {};
        }
        case ArgKind::Text:
        case ArgKind::CutText:
            // The limit counts characters, not bytes: a Cyrillic letter takes two bytes in UTF-8
            // but counts once. CutText skips the limit, and an empty text passes.
            if (rule.kind == ArgKind::Text &&
                CharacterCount(text) > static_cast<std::size_t>(rule.max)) {
                return what + " is longer than " + std::to_string(rule.max) + " characters";
            }
            // Bytes of a multi-byte UTF-8 character are 0x80 or above, so this test hits only real
            // control characters, tabs and line breaks among them.
            for (unsigned char c : text) {
                if (c < 0x20) return what + " contains a control character";
            }
            return {};
    }
    return what + " cannot be checked";
}

bool IsFlagOf(const GrammarRow& row, const std::string& word)
{
    for (const FlagRule& flag : row.flags) {
        if (word == flag.name) return true;
    }
    return false;
}

} // namespace

// --help ends the parse at once and needs no port, but it counts only where an option or a command
// name is expected: right after head-text it is taken as the header text itself.
ParseResult ParseArguments(const std::vector<std::string>& args)
{
    ParseResult result;
    Invocation invocation;
    bool havePort = false;
    std::size_t i = 0;

    // result.invocation is still empty whenever this runs, which marks the failure for the caller.
    // result.command stays as last set, so an error inside a command keeps that command's row.
    auto fail = [&](const std::string& error) {
        result.error = error;
        return result;
    };

    // Connection options come before the first command.
    for (; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--help" || word == "-h") {
            invocation.help = true;
            result.invocation = invocation;
            return result;
        }
        if (word == "--port" || word == "--baud") {
            if (i + 1 >= args.size()) return fail(word + " needs a value");
            const std::string& text = args[++i];
            if (word == "--port") {
                const std::string error = ParsePortWord(text, invocation.port, invocation.portName);
                if (!error.empty()) return fail(error);
                havePort = true;
                continue;
            }
            const std::optional<std::int64_t> number = ParseNumber(text);
            if (!number) return fail(word + " " + Quoted(text) + " is not a number");
            if (*number != 9600 && *number != 19200 && *number != 38400)
                return fail("--baud " + Quoted(text) + " is not one of 9600, 19200, 38400");
            invocation.baud = static_cast<std::uint32_t>(*number);
            continue;
        }
        if (word.size() > 1 && word[0] == '-' && !FindCommand(word))
            return fail("unknown option " + Quoted(word));
        break;
    }

    while (i < args.size()) {
        const std::string& name = args[i++];
        if (name == "--help" || name == "-h") {
            invocation.help = true;
            result.invocation = invocation;
            return result;
        }
        const GrammarRow* row = FindCommand(name);
        if (!row) {
            if (name == "--port" || name == "--baud")
                return fail(name + " must come before the first command");
            // A flag after a command that has none, or of another command.
            if (name.size() > 2 && name[0] == '-' && name[1] == '-' &&
                !invocation.commands.empty()) {
                result.command = invocation.commands.back().row;
                return fail(std::string(invocation.commands.back().row->name) + " has no option " +
                            Quoted(name));
            }
            return fail("unknown command " + Quoted(name));
        }
        CommandCall call;
        call.row = row;
        result.command = row;
        // A required argument takes the next word even if it names a command: 'comment begin' is a
        // comment reading 'begin'. An optional one does not: 'pay 3 0 cancel' is a payment without
        // a comment, followed by a cancel.
        for (const ArgRule& argRule : row->args) {
            // Flags of the command may stand anywhere among its arguments.
            while (i < args.size() && IsFlagOf(*row, args[i])) call.flags.push_back(args[i++]);
            // An optional argument ends where the next command begins.
            if (argRule.optional && (i >= args.size() || FindCommand(args[i]))) break;
            if (i >= args.size()) return fail(std::string(row->name) + " needs " + argRule.name);
            ArgValue value;
            const std::string error = CheckArgument(*row, argRule, args[i++], value);
            if (!error.empty()) return fail(error);
            call.args.push_back(value);
        }
        while (i < args.size() && IsFlagOf(*row, args[i])) call.flags.push_back(args[i++]);
        const std::string rangeError = CheckRange(call);
        if (!rangeError.empty()) return fail(rangeError);
        invocation.commands.push_back(call);
        // Forgets the finished command, so that a later failure, such as an unknown word or a
        // missing port, is not put down to it.
        result.command = nullptr;
    }

    // Tested last, so a wrong command or argument is reported before a missing port.
    if (!havePort) return fail("--port is missing");
    if (invocation.commands.empty()) return fail("no command given");
    result.invocation = invocation;
    return result;
}

} // namespace TavroCli

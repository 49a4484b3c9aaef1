#include "CommandGrammar.h"

namespace TavroCli {

namespace {
constexpr std::int64_t kPasswordMax = 0xFFFF;  // the register takes 16 bits
constexpr std::int64_t kMoneyMax = 0x7FFFFFFF;
constexpr std::int64_t kTaxGroupMax = 127;      // sent as group + 0x80
// Longest texts the register prints whole; longer ones it would cut.
constexpr std::int64_t kItemNameMax = 50;
constexpr std::int64_t kCommentMax = 27;
constexpr std::int64_t kPaymentCommentMax = 14;
constexpr std::int64_t kReceiptTextMax = 36;
constexpr std::int64_t kCashierNameMax = 15;
}

const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> table = {
      {CommandId::Status, "status", {}, {},
       "serial and fiscal number, firmware, protocol level, status bits"},
      {CommandId::Date, "date", {}, {}, "the register's date (DDMMYYYY)"},
      {CommandId::Time, "time", {}, {}, "the register's time (HHMMSS)"},
      {CommandId::SetTime, "set-time", {{"HHMMSS", ArgKind::TimeDigits, 0, 0, false}}, {},
       "set the register's clock"},
      {CommandId::SetDate, "set-date", {{"DDMMYY", ArgKind::DateDigits, 0, 0, false}}, {},
       "set the register's date (refused by a fiscalised register)"},
      {CommandId::Feed, "feed", {}, {}, "feed the paper"},
      {CommandId::Display, "display", {{"TEXT", ArgKind::Text, 0, 20, false}},
       {{"--header", "on the header line"}, {"--right", "aligned right"}},
       "show a line of at most 20 characters on the customer display"},
      {CommandId::Drawer, "drawer", {}, {}, "open the cash drawer"},
      {CommandId::XReport, "x-report", {{"PASS", ArgKind::Number, 0, kPasswordMax, false}}, {},
       "print the X report with the report password"},
      {CommandId::ZReport, "z-report", {{"PASS", ArgKind::Number, 0, kPasswordMax, false}}, {},
       "print the Z report (closes the day) with the report password"},
      {CommandId::CashSum, "cash-sum", {}, {}, "the cash in the drawer"},
      {CommandId::ReadMemory, "read-memory",
       {{"AREA", ArgKind::MemoryArea, 0, 0xFF, false},
        {"ADDR", ArgKind::Number, 0, 0xFFFF, false},
        {"COUNT", ArgKind::Number, 1, 127, false}},
       {},
       "hex dump of COUNT bytes of register memory"},
  };
  return table;
}

const CommandSpec* FindCommand(const std::string& name) {
  for (const CommandSpec& spec : Commands()) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

std::string CommandUsage(const CommandSpec& spec) {
  std::string line = spec.name;
  for (const ArgSpec& arg : spec.args) {
    line += ' ';
    line += arg.optional ? "[" + std::string(arg.name) + "]" : arg.name;
  }
  for (const FlagSpec& flag : spec.flags) {
    line += " [";
    line += flag.name;
    line += ']';
  }
  return line;
}

const char* UsageLine() { return "usage: tavro-cli --port N [--baud B] COMMAND [ARGS] [COMMAND [ARGS]]..."; }

std::string UsageText() {
  std::string text = std::string(UsageLine()) + "\n"

      "  N: the COM port number (1..255); B: 9600 (default), 19200 or 38400.\n"
      "  Numbers are decimal or 0x-hexadecimal. Several commands run in order\n"
      "  on one connection; the first that fails stops the run.\n"
      "  Exit code 0: done; 1: a command failed; 2: a wrong command line.\n"
      "commands:";
  for (const CommandSpec& spec : Commands()) {
    std::string line = "  " + CommandUsage(spec);
    if (line.size() < 38) line.resize(38, ' ');
    else line += ' ';
    text += "\n" + line + spec.help;
  }
  return text;
}

}  // namespace TavroCli

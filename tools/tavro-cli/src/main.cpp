// tavro-cli: the technician's tool. Talks to a fiscal register on a COM port
// through the register driver and prints what the register says.
//
// Exit codes: 0 every command succeeded; 1 a command failed (one line on
// standard error names it and why); 2 the command line was wrong (usage).
#include "CliArguments.h"
#include "CommandGrammar.h"
#include "ConsoleText.h"
#include "DriverCommands.h"
#include "TavroDriver.h"

#include <exception>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage(const std::string& error, const TavroCli::CommandSpec* command = nullptr) {
  TavroCli::WriteError("tavro-cli: " + error);
  TavroCli::WriteError(TavroCli::UsageLine());
  if (command) TavroCli::WriteError("  " + TavroCli::CommandUsage(*command) + "    " + command->help);
  TavroCli::WriteError("'tavro-cli --help' lists the commands and their arguments.");
  return kExitUsage;
}

// Texts typed by the technician must survive the trip to the register's
// code page; a character it cannot print is refused before anything is sent.
std::string CheckTexts(const TavroCli::Invocation& invocation) {
  for (const TavroCli::CommandCall& call : invocation.commands) {
    for (std::size_t i = 0; i < call.args.size(); ++i) {
      if (call.spec->args[i].kind != TavroCli::ArgKind::Text) continue;
      if (!TavroCli::Utf8ToAnsi(call.args[i].text)) {
        return std::string(call.spec->name) + " " + call.spec->args[i].name + " '" + call.args[i].text +
               "' has characters the register cannot print";
      }
    }
  }
  return {};
}

int Run() {
  const TavroCli::ParseResult parsed = TavroCli::ParseArguments(TavroCli::CommandLineArguments());
  if (!parsed.invocation) return Usage(parsed.error, parsed.command);
  const TavroCli::Invocation& invocation = *parsed.invocation;
  if (invocation.help) {
    TavroCli::WriteOut(TavroCli::UsageText());
    return 0;
  }
  const std::string textError = CheckTexts(invocation);
  if (!textError.empty()) return Usage(textError);

  TTavroDriver driver;
  const TavroDriverResult opened =
      driver.OpenPort(static_cast<std::uint8_t>(invocation.port), invocation.baud);
  if (opened != drOk) {
    TavroCli::WriteError("tavro-cli: cannot open COM" + std::to_string(invocation.port) + ": " +
                         TavroCli::DriverFailureText(driver, opened));
    return kExitFailure;
  }

  const bool several = invocation.commands.size() > 1;
  for (std::size_t i = 0; i < invocation.commands.size(); ++i) {
    const TavroCli::CommandCall& call = invocation.commands[i];
    const TavroCli::Outcome outcome = TavroCli::RunDriverCommand(driver, call);
    for (const std::string& line : outcome.lines) TavroCli::WriteOut(line);
    if (!outcome.ok) {
      std::string which = call.spec->name;
      if (several) which = "command " + std::to_string(i + 1) + " (" + which + ")";
      TavroCli::WriteError("tavro-cli: " + which + " failed: " + outcome.failure);
      return kExitFailure;
    }
  }
  return 0;
}

}  // namespace

int main() {
  try {
    return Run();
  } catch (const std::exception& error) {
    TavroCli::WriteError(std::string("tavro-cli: unexpected failure: ") + error.what());
  } catch (...) {
    TavroCli::WriteError("tavro-cli: unexpected failure");
  }
  return kExitFailure;
}

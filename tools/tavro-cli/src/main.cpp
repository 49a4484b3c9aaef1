// tavro-cli: the technician's tool. Talks to a fiscal register on a serial
// port or over the network through the register session, as the fiscal
// printer object does for a POS application, and prints what came of each
// command.
//
// Exit codes: 0 every command succeeded; 1 a command failed (one line on
// standard error names it and why); 2 the command line was wrong (usage).
#include "CliArguments.h"
#include "CommandGrammar.h"
#include "Connection.h"
#include "ConsoleText.h"
#include "DriverCommands.h"
#include "FleetCommand.h"
#include "RegisterSession.h"
#include "ObjectCommands.h"
#include "PortMapCommands.h"
#include "SupportCommands.h"
#include "TavroDriver.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

using TavroCli::CommandCall;
using TavroCli::Invocation;
using TavroCli::Outcome;

int Usage(const std::string& error, const TavroCli::GrammarRow* command = nullptr)
{
    TavroCli::WriteError("tavro-cli: " + error);
    TavroCli::WriteError(TavroCli::UsageLine());
    if (command)
        TavroCli::WriteError("  " + TavroCli::CommandUsage(*command) + "    " + command->help);
    TavroCli::WriteError("'tavro-cli --help' lists the commands and their arguments.");
    return kExitUsage;
}

// Texts typed by the technician must survive the trip to the register's
// code page; a character it cannot print is refused before anything is sent.
std::string CheckTexts(const Invocation& invocation)
{
    for (const CommandCall& call : invocation.commands) {
        for (std::size_t i = 0; i < call.args.size(); ++i) {
            const TavroCli::ArgKind kind = call.row->args[i].kind;
            if (kind != TavroCli::ArgKind::Text && kind != TavroCli::ArgKind::CutText) continue;
            if (!TavroCli::Utf8ToAnsi(call.args[i].text)) {
                return std::string(call.row->name) + " " + call.row->args[i].name + " " +
                       TavroCli::Quoted(call.args[i].text) +
                       " has characters the register cannot print";
            }
        }
    }
    return {};
}

// A port that did not open; exit code 1.
int CannotOpen(const Invocation& invocation, const std::string& why)
{
    std::string line = "tavro-cli: cannot open " + TavroCli::PortName(invocation) + ": " + why;
    const std::string held = TavroCli::HeldByHubText(invocation);
    if (!held.empty()) line += "\ntavro-cli: " + held;
    TavroCli::WriteError(line);
    return kExitFailure;
}

// Reports command `index` (0-based) as failed; exit code 1.
int CommandFailed(const Invocation& invocation, std::size_t index, const std::string& why)
{
    std::string which = invocation.commands[index].row->name;
    if (invocation.commands.size() > 1)
        which = "command " + std::to_string(index + 1) + " (" + which + ")";
    TavroCli::WriteError("tavro-cli: " + which + " failed: " + why);
    return kExitFailure;
}

// Runs the commands in order and stops at the first that fails.
int RunAll(const Invocation& invocation, const std::function<Outcome(const CommandCall&)>& run)
{
    for (std::size_t i = 0; i < invocation.commands.size(); ++i) {
        const CommandCall& call = invocation.commands[i];
        const Outcome outcome = run(call);
        for (const std::string& line : outcome.lines) TavroCli::WriteOut(line);
        if (!outcome.ok) return CommandFailed(invocation, i, outcome.failure);
    }
    return 0;
}

int RunOnDriver(const Invocation& invocation)
{
    TTavroDriver driver(TavroCli::CreatePortOf(invocation), TavroSystemClock(),
                        TavroSystemLogFile());
    const TavroDriverResult opened =
        driver.OpenPort(static_cast<std::uint8_t>(invocation.port), invocation.baud);
    if (opened != drOk) return CannotOpen(invocation, TavroCli::DriverFailureText(driver, opened));
    return RunAll(invocation, [&](const CommandCall& call) {
        return TavroCli::RunDriverCommand(driver, call);
    });
}

int RunOnObject(const Invocation& invocation)
{
    std::unique_ptr<ITavroPort> line = TavroCli::CreatePortOf(invocation);
    Tavro::RegisterSession printer(*line);
    // Opening reads the register's status and cancels a receipt left open.
    if (!printer.OpenEx(invocation.port, static_cast<long>(invocation.baud)).Succeeded()) {
        const std::string why = TavroCli::ObjectFailureText(printer);
        // The object asks the register as soon as the port is open: a
        // request on the line means the port opened and the register (busy,
        // refusing, silent) stopped the first command.
        // A port in use by another client also answers the first request
        // (by closing): that is a port that did not open.
        if (printer.Driver().RequestedSinceMark() &&
            printer.ErrorCode() != Tavro::eTavroPortOpenError)
            return CommandFailed(invocation, 0, why);
        return CannotOpen(invocation, why);
    }
    const int rc = RunAll(invocation, [&](const CommandCall& call) {
        printer.MarkAnswers();
        Outcome outcome = TavroCli::RunObjectCommand(printer, call);
        if (!outcome.ok && outcome.failure.empty())
            outcome.failure = TavroCli::ObjectFailureText(printer);
        return outcome;
    });
    // Opening a connection cancels a receipt left open, so one left open now
    // cannot be finished by a later run: say so. A failure keeps to its one
    // line.
    if (rc == 0 && printer.ReceiptState() != Tavro::rsNone) {
        TavroCli::WriteError(std::string("tavro-cli: note: the ") +
                             (printer.ReceiptState() == Tavro::rsRefund ? "refund" : "sales") +
                             " receipt is left open; the next connection cancels it");
    }
    printer.Close();
    return rc;
}

int Run(int argc, char** argv)
{
    std::vector<std::string> args = TavroCli::CommandLineArguments(argc, argv);
    if (TavroCli::TakeTraceFlag(args)) TavroCli::StartTrace();
    if (TavroCli::IsSupportCommand(args)) return TavroCli::RunSupportCommand(args);
    if (TavroCli::IsPortMapCommand(args)) return TavroCli::RunPortMapCommand(args);
    if (TavroCli::IsFleetCommand(args)) return TavroCli::RunFleetCommand(args);
    const TavroCli::ParseResult parsed = TavroCli::ParseArguments(args);
    if (!parsed.invocation) return Usage(parsed.error, parsed.command);
    const Invocation& invocation = *parsed.invocation;
    if (invocation.help) {
        TavroCli::WriteOut(TavroCli::UsageText());
        TavroCli::WriteOut(TavroCli::SupportUsageText());
        TavroCli::WriteOut(TavroCli::PortMapUsageText());
        TavroCli::WriteOut(TavroCli::FleetUsageText());
        return 0;
    }
    const std::string textError = CheckTexts(invocation);
    if (!textError.empty()) return Usage(textError);

    for (const CommandCall& call : invocation.commands) {
        if (TavroCli::NeedsBareDriver(call)) {
            if (invocation.commands.size() > 1) {
                return Usage(std::string(call.row->name) +
                                 " runs alone: it needs a connection of its own",
                             call.row);
            }
            return RunOnDriver(invocation);
        }
    }
    return RunOnObject(invocation);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        TavroCli::WriteError(std::string("tavro-cli: unexpected failure: ") + error.what());
    } catch (...) {
        TavroCli::WriteError("tavro-cli: unexpected failure");
    }
    return kExitFailure;
}

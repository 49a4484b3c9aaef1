#include "DriverCommands.h"

#include "Formatting.h"
#include "TavroDriver.h"

namespace TavroCli {

namespace {

Outcome ReadMemory(TTavroDriver& driver, const CommandCall& call)
{
    const auto area = static_cast<std::uint8_t>(call.args[0].number);
    const auto address = static_cast<std::uint16_t>(call.args[1].number);
    const auto count = static_cast<std::uint8_t>(call.args[2].number);
    std::vector<std::uint8_t> bytes;
    const TavroDriverResult result = driver.ReadMemory(address, area, count, bytes);
    Outcome outcome;
    if (result != drOk) {
        outcome.failure = DriverFailureText(driver, result);
        return outcome;
    }
    outcome.ok = true;
    outcome.lines = bytes.empty() ? std::vector<std::string>{"(the register sent no bytes)"}
                                  : HexDumpLines(address, bytes);
    return outcome;
}

} // namespace

bool NeedsBareDriver(const CommandCall& call)
{
    return call.row->id == CommandId::ReadMemory;
}

std::string DriverFailureText(const TTavroDriver& driver, int result)
{
    std::string text = DriverResultName(result);
    const std::string bytes = AnswerBytesText(driver.StatusFlags(), driver.ErrorCode());
    if (!bytes.empty()) text += ", " + bytes;
    if (!driver.LineFailure().empty()) text += " (" + driver.LineFailure() + ")";
    return text;
}

Outcome RunDriverCommand(TTavroDriver& driver, const CommandCall& call)
{
    if (call.row->id == CommandId::ReadMemory) return ReadMemory(driver, call);
    Outcome outcome;
    outcome.failure = "not a command of the bare driver";
    return outcome;
}

} // namespace TavroCli

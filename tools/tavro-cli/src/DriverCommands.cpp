#include "DriverCommands.h"

#include "ConsoleText.h"
#include "Formatting.h"
#include "StatusAnswer.h"
#include "TavroDriver.h"

#include <memory>

namespace TavroCli {

namespace {

Outcome Failed(const TTavroDriver& driver, TavroDriverResult result) {
  Outcome outcome;
  outcome.failure = DriverFailureText(driver, result);
  return outcome;
}

Outcome Done(std::vector<std::string> lines = {}) {
  Outcome outcome;
  outcome.ok = true;
  outcome.lines = std::move(lines);
  return outcome;
}

Outcome FromResult(const TTavroDriver& driver, TavroDriverResult result, std::vector<std::string> lines = {}) {
  return result == drOk ? Done(std::move(lines)) : Failed(driver, result);
}

// Texts reach the driver in the ANSI code page; the parser has already
// refused texts that do not fit it, so this only converts.
std::string Ansi(const ArgValue& value) { return Utf8ToAnsi(value.text).value_or(std::string()); }

Outcome Status(TTavroDriver& driver) {
  std::uint8_t* raw = nullptr;
  std::uint32_t length = 0;
  const TavroDriverResult result = driver.GetStatus(raw, length);
  std::unique_ptr<std::uint8_t[]> owner(raw);
  // Status bits in the answer are what the technician asked for; they do
  // not make the query fail.
  if (result != drOk && result != drStatusFlags) return Failed(driver, result);
  const std::vector<std::uint8_t> data(raw, raw + (raw ? length : 0));
  StatusView view = ViewOf(ParseStatusAnswer(data));
  driver.SetProtocolLevel(view.protocolLevel);
  view.serialNumber = OemToUtf8(view.serialNumber);
  view.fiscalNumber = OemToUtf8(view.fiscalNumber);
  view.firmwareVersion = OemToUtf8(view.firmwareVersion);
  view.statusFlags = driver.statusFlags;
  return Done(StatusReportLines(view));
}

Outcome Digits(TTavroDriver& driver, bool date) {
  char* raw = nullptr;
  const TavroDriverResult result = date ? driver.GetDate(raw) : driver.GetTime(raw);
  std::unique_ptr<char[]> owner(raw);
  if (result != drOk) return Failed(driver, result);
  const std::string digits = raw ? std::string(raw) : std::string();
  return Done({date ? DateText(digits) : digits});
}

Outcome CashSum(TTavroDriver& driver) {
  std::uint8_t buffer[8] = {};
  const TavroDriverResult result = driver.GetCashSum(buffer);
  if (result != drOk) return Failed(driver, result);
  const std::int32_t sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(buffer[0]) |
                                                     static_cast<std::uint32_t>(buffer[1]) << 8 |
                                                     static_cast<std::uint32_t>(buffer[2]) << 16 |
                                                     static_cast<std::uint32_t>(buffer[3]) << 24);
  return Done({MoneyText(sum)});
}

Outcome ReadMemory(TTavroDriver& driver, const CommandCall& call) {
  const auto area = static_cast<std::uint8_t>(call.args[0].number);
  const auto address = static_cast<std::uint16_t>(call.args[1].number);
  const auto count = static_cast<std::uint8_t>(call.args[2].number);
  std::uint8_t* raw = nullptr;
  std::uint8_t length = 0;
  const TavroDriverResult result = driver.ReadMemory(address, area, count, raw, length);
  std::unique_ptr<std::uint8_t[]> owner(raw);
  if (result != drOk) return Failed(driver, result);
  const std::vector<std::uint8_t> bytes(raw, raw + (raw ? length : 0));
  if (bytes.empty()) return Done({"(the register sent no bytes)"});
  return Done(HexDumpLines(address, bytes));
}

}  // namespace

std::string DriverFailureText(const TTavroDriver& driver, int result) {
  std::string text = DriverResultName(result);
  const std::string bytes = AnswerBytesText(driver.statusFlags, driver.errorCode);
  if (!bytes.empty()) text += ", " + bytes;
  return text;
}

Outcome RunDriverCommand(TTavroDriver& driver, const CommandCall& call) {
  switch (call.spec->id) {
    case CommandId::Status:
      return Status(driver);
    case CommandId::Date:
      return Digits(driver, true);
    case CommandId::Time:
      return Digits(driver, false);
    case CommandId::SetTime:
      return FromResult(driver, driver.SetTime(call.args[0].text.c_str()));
    case CommandId::SetDate:
      return FromResult(driver, driver.SetDate(call.args[0].text.c_str()));
    case CommandId::Feed:
      return FromResult(driver, driver.Feed());
    case CommandId::Display:
      return FromResult(driver, driver.DisplayText(call.HasFlag("--header"), Ansi(call.args[0]).c_str(),
                                                   call.HasFlag("--right")));
    case CommandId::Drawer:
      return FromResult(driver, driver.OpenDrawer());
    case CommandId::XReport:
      return FromResult(driver, driver.PrintXReport(static_cast<std::uint16_t>(call.args[0].number)));
    case CommandId::ZReport:
      return FromResult(driver, driver.PrintZReport(static_cast<std::uint16_t>(call.args[0].number)));
    case CommandId::CashSum:
      return CashSum(driver);
    case CommandId::ReadMemory:
      return ReadMemory(driver, call);
    default:
      break;
  }
  Outcome outcome;
  outcome.failure = "not available on the bare driver";
  return outcome;
}

}  // namespace TavroCli

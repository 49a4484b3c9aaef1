#include "ObjectCommands.h"

#include "ConsoleText.h"
#include "Formatting.h"
#include "RegisterSession.h"

#include <array>

namespace TavroCli {

namespace {

using Tavro::RegisterSession;
using Tavro::SessionResult;

long Long(const ArgValue& value)
{
    // A long has 32 bits on Windows, so the number must already be within its range here.
    return static_cast<long>(value.number);
}

Outcome Result(const SessionResult& result, std::vector<std::string> lines = {})
{
    Outcome outcome;
    outcome.ok = result.Succeeded();
    if (outcome.ok) outcome.lines = std::move(lines);
    return outcome;
}

// "25.12.2026" of the digits DDMMYYYY.
std::string DotDate(const std::string& digits)
{
    return digits.substr(0, 2) + "." + digits.substr(2, 2) + "." + digits.substr(4);
}

// Numbers other than 0, 1 and 2 read as cash, so a new payment type needs its own case or it would
// be reported as cash.
const char* PaymentName(long type)
{
    switch (type) {
        case 0: return "card";
        case 1: return "credit";
        case 2: return "cheque";
        default: return "cash";
    }
}

Outcome Status(RegisterSession& printer)
{
    Tavro::StatusRecord status;
    const SessionResult read = printer.ReadStatus(status);
    if (!read.Succeeded()) return Result(read);
    const int level = printer.HasProtocolLevel(2) ? 2 : printer.HasProtocolLevel(1) ? 1 : 0;
    StatusView view;
    view.serialNumber = status.serialNumber;
    view.fiscalNumber = status.fiscalNumber;
    view.firmwareVersion = status.firmwareVersion;
    view.protocolLevel = level;
    view.statusFlags = printer.StatusByte();
    view.fiscalMode = status.fiscalMode;
    view.receiptOpen = status.receiptOpen;
    view.zReportPrinted = status.zReportPrinted;
    view.drawerOpened = status.drawerOpened;
    view.turnoverTax = status.turnoverTax;
    view.recSumDisplayEnabled = status.recSumDisplayEnabled;
    view.onlineModeEnabled = status.onlineModeEnabled;
    return Result(read, StatusReportLines(view));
}

Outcome CashSum(RegisterSession& printer)
{
    long sum = 0;
    const SessionResult result = printer.CashSum(sum);
    return Result(result, {MoneyText(sum) + " (" + std::to_string(sum) + " kopecks)"});
}

// The register prints its tax groups as letters on the tape.
const char* const kTaxGroupLetters[Tavro::kSessionTaxGroups] = {"А", "Б", "В", "Г", "Д", "Е"};

// A rate in hundredths of a percent: 2000 -> "20.00 %".
std::string PercentText(std::int32_t rate)
{
    const std::string hundredths = std::to_string(rate % 100);
    return std::to_string(rate / 100) + "." + (hundredths.size() < 2 ? "0" : "") + hundredths +
           " %";
}

Outcome Taxes(RegisterSession& printer)
{
    std::array<std::int32_t, Tavro::kSessionTaxGroups> rates{};
    bool ratesRead = false;
    long taxType = 0;
    long count = 0;
    const SessionResult read = printer.TaxRates(rates, ratesRead, taxType);
    if (!read.Succeeded()) return Result(read);
    const SessionResult counted = printer.TaxCount(count);
    if (!counted.Succeeded()) return Result(counted);
    std::vector<std::string> lines = {
        std::string("tax type:     ") +
        (taxType == Tavro::ttTavroTurnover ? "turnover tax" : "VAT, included in the prices")};
    for (long group = 0; group < count && group < static_cast<long>(rates.size()); ++group)
        lines.push_back("tax group " + std::to_string(group) + " (" + kTaxGroupLetters[group] +
                        "): " + PercentText(rates[group]));
    return Result(counted, lines);
}

SessionResult Item(RegisterSession& printer, const CommandCall& call, bool refund)
{
    const std::string& name = call.args[0].text;
    const long article =
        call.Arg(4) ? static_cast<long>(static_cast<std::uint32_t>(call.args[4].number)) : 0;
    const bool partial = call.args[3].partial;
    const long count = Long(call.args[3]);
    return refund ? printer.PrintRecRefund(name, Long(call.args[1]), Long(call.args[2]), partial,
                                           count, article)
                  : printer.PrintRecItem(name, Long(call.args[1]), Long(call.args[2]), partial,
                                         count, article);
}

} // namespace

std::string ObjectFailureText(const RegisterSession& printer)
{
    const TTavroDriver& driver = printer.Driver();
    std::string text =
        "error " + std::to_string(printer.ErrorCode()) + " " + printer.ErrorMessage();
    // The register's error byte says most; status bits come next. A status
    // query the session ran after the failure usually carries neither.
    const TavroAnswerStatus* cause = nullptr;
    for (std::size_t i = 0; !cause && i < driver.AnswerCountSinceMark(); ++i)
        if (driver.AnswerSinceMark(i).errorCode != 0) cause = &driver.AnswerSinceMark(i);
    for (std::size_t i = 0; !cause && i < driver.AnswerCountSinceMark(); ++i)
        if (driver.AnswerSinceMark(i).statusFlags != 0) cause = &driver.AnswerSinceMark(i);
    if (cause) text += " (register " + AnswerBytesText(cause->statusFlags, cause->errorCode) + ")";
    // What the port layer knows (a refused connection, a port in use, the
    // system's error) goes on the same line.
    if (!driver.LineFailure().empty()) text += " (" + driver.LineFailure() + ")";
    return text;
}

Outcome RunObjectCommand(RegisterSession& printer, const CommandCall& call)
{
    switch (call.row->id) {
        case CommandId::Status: return Status(printer);
        case CommandId::Date: {
            std::string value;
            const SessionResult result = printer.Date(value);
            return Result(result, {value});
        }
        case CommandId::Time: {
            std::string value;
            const SessionResult result = printer.Time(value);
            return Result(result, {value});
        }
        case CommandId::SetTime: {
            const std::string& t = call.args[0].text;
            return Result(printer.SetTime(t), {"time set to " + t.substr(0, 2) + ":" +
                                               t.substr(2, 2) + ":" + t.substr(4)});
        }
        case CommandId::SetDate: {
            // The session takes the date as its getter gives it: DDMMYYYY.
            const std::string digits = FullDateDigits(call.args[0].text);
            return Result(printer.SetDate(digits), {"date set to " + DotDate(digits)});
        }
        case CommandId::Feed: return Result(printer.Feed(), {"paper fed"});
        case CommandId::Display:
            return Result(printer.DisplayLine(call.args[0].text, call.HasFlag("--header"),
                                              call.HasFlag("--right")),
                          {std::string("shown on the display") +
                           (call.HasFlag("--header") ? " (header line)" : "") + ": " +
                           Quoted(call.args[0].text)});
        case CommandId::Drawer: return Result(printer.OpenDrawer(), {"drawer opened"});
        case CommandId::XReport:
            return Result(printer.PrintXReport(Long(call.args[0])), {"X report printed"});
        case CommandId::ZReport:
            return Result(printer.PrintZReport(Long(call.args[0])), {"Z report printed"});
        case CommandId::CashSum: return CashSum(printer);
        case CommandId::Taxes: return Taxes(printer);
        case CommandId::Begin: return Result(printer.BeginReceipt(), {"sales receipt opened"});
        case CommandId::BeginRefund:
            return Result(printer.BeginRefundReceipt(), {"refund receipt opened"});
        case CommandId::Sale:
            return Result(Item(printer, call, false),
                          {"item printed: " + Quoted(call.args[0].text)});
        case CommandId::Refund:
            return Result(Item(printer, call, true),
                          {"refund item printed: " + Quoted(call.args[0].text)});
        case CommandId::Discount:
            return Result(
                printer.PrintDiscount(call.args[0].text, Long(call.args[1]), Long(call.args[2])),
                {"discount printed: " + Quoted(call.args[0].text)});
        case CommandId::Comment:
            return Result(printer.SetComment(call.args[0].text), {"comment printed"});
        case CommandId::Pay: {
            const std::string comment = call.Arg(2) ? call.args[2].text : std::string();
            const SessionResult result =
                printer.Payment(Long(call.args[0]), Long(call.args[1]), comment);
            const long sum = Long(call.args[1]);
            std::string line = std::string(sum == 0 ? "paid the rest" : "paid " + MoneyText(sum)) +
                               " by " + PaymentName(Long(call.args[0]));
            if (printer.ReceiptState() == Tavro::rsNone) line += "; the receipt is closed";
            return Result(result, {line});
        }
        case CommandId::Cancel: return Result(printer.CancelReceipt(), {"receipt cancelled"});
        case CommandId::CashIn:
            return Result(printer.CashIn(Long(call.args[0])),
                          {"cash in: " + MoneyText(call.args[0].number)});
        case CommandId::CashOut:
            return Result(printer.CashOut(Long(call.args[0])),
                          {"cash out: " + MoneyText(call.args[0].number)});
        case CommandId::DateReport:
            return Result(printer.PrintZReportByDate(call.args[0].text, call.args[1].text,
                                                     Long(call.args[2]), call.HasFlag("--short")),
                          {std::string(call.HasFlag("--short") ? "short" : "full") +
                           " report of the days " + DotDate(call.args[0].text) + ".." +
                           DotDate(call.args[1].text) + " printed"});
        case CommandId::NumberReport:
            return Result(printer.PrintZReportByNum(Long(call.args[0]), Long(call.args[1]),
                                                    Long(call.args[2])),
                          {"report of the Z reports " + std::to_string(call.args[0].number) + ".." +
                           std::to_string(call.args[1].number) + " printed"});
        case CommandId::Cashier: {
            const std::string& name = call.args[2].text;
            const std::string number = std::to_string(call.args[0].number);
            if (name.empty())
                return Result(printer.UnregisterCashier(Long(call.args[0]), Long(call.args[1])),
                              {"cashier " + number + " removed"});
            return Result(printer.RegisterCashier(Long(call.args[0]), Long(call.args[1]), name),
                          {"cashier " + number + " registered: " + Quoted(name)});
        }
        case CommandId::HeadText:
            return Result(printer.SetHeadText(call.args[0].text),
                          {"receipt header set: " + Quoted(call.args[0].text)});
        case CommandId::BottomText:
            return Result(printer.SetBottomText(call.args[0].text),
                          {"receipt footer set: " + Quoted(call.args[0].text)});
        case CommandId::ReadMemory: break;
    }
    Outcome outcome;
    outcome.failure = "not available through the fiscal printer object";
    return outcome;
}

} // namespace TavroCli

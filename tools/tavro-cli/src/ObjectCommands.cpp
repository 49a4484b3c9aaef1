/*
 * Carries out parsed commands by calling the matching methods of the fiscal printer object and
 * turns each HRESULT into an Outcome. RunObjectCommand picks the call by command id, converts
 * arguments through Bstr, Long and Flag, and lets Result decide between success with its lines and
 * failure without them. The reason for a failed call is not in that Outcome: ObjectFailureText
 * builds it from the error the object holds and the driver's answers since the last mark.
 */
#include "ObjectCommands.h"

#include "CodePageText.h"
#include "ConsoleText.h"
#include "FiscalPrinterImpl.h"
#include "Formatting.h"
#include "UniqueBstr.h"

#include <windows.h>

namespace TavroCli {

namespace {

// The length is passed on explicitly rather than found from a terminator. A Bstr(...) temporary in
// an argument lives to the end of the full expression, so its get() pointer holds for the whole
// call but must not be stored.
UniqueBstr Bstr(const std::string& utf8)
{
    const std::wstring wide = Tavro::WideOfCodePage(utf8, CP_UTF8);
    return UniqueBstr::FromWide(wide.c_str(), static_cast<UINT>(wide.size()));
}

std::string Text(BSTR value)
{
    // A null BSTR is the usual form of an empty string. SysStringLen reads the stored length, so a
    // zero character inside does not cut the text.
    return value ? WideToUtf8(std::wstring(value, SysStringLen(value))) : std::string();
}

VARIANT_BOOL Flag(bool value)
{
    // VARIANT_TRUE is -1, not 1, so a bool must not be cast straight to VARIANT_BOOL.
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

long Long(const ArgValue& value)
{
    // A long has 32 bits on Windows, so the number must already be within its range here.
    return static_cast<long>(value.number);
}

// Only S_OK is success. S_FALSE counts as a failure here although the SUCCEEDED macro would accept
// it. The lines are dropped on failure, which lets callers word the success text before knowing
// whether the call worked.
Outcome Result(HRESULT hr, std::vector<std::string> lines = {})
{
    Outcome outcome;
    outcome.ok = hr == S_OK;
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

Outcome Status(TFiscalPrinterImpl& printer)
{
    TFiscalPrinterImpl::Status status;
    // ReadStatus gives a bool, so its failure is passed on as S_FALSE, which Result turns into a
    // failed outcome.
    if (!printer.ReadStatus(true, status)) return Result(S_FALSE);
    long flags = 0;
    printer.get_Status(&flags);
    // The higher level is asked first, since the first yes decides the number shown.
    const int level = printer.HasProtocolLevel(2) ? 2 : printer.HasProtocolLevel(1) ? 1 : 0;
    StatusView view;
    view.serialNumber = AnsiToUtf8(status.serialNumber);
    view.fiscalNumber = AnsiToUtf8(status.fiscalNumber);
    view.firmwareVersion = AnsiToUtf8(status.firmwareVersion);
    view.protocolLevel = level;
    // The report names eight bits, so only the low byte of the long is kept.
    view.statusFlags = static_cast<std::uint8_t>(flags);
    view.fiscalMode = status.fiscalMode;
    view.receiptOpen = status.receiptOpen;
    view.zReportPrinted = status.zReportPrinted;
    view.drawerOpened = status.drawerOpened;
    view.turnoverTax = status.turnoverTax;
    view.recSumDisplayEnabled = status.recSumDisplayEnabled;
    view.onlineModeEnabled = status.onlineModeEnabled;
    return Result(S_OK, StatusReportLines(view));
}

Outcome CashSum(TFiscalPrinterImpl& printer)
{
    long sum = 0;
    // The call stands in its own statement because C++ does not fix the order in which arguments
    // are evaluated: inside Result(...) the text could be built from sum while it is still 0.
    const HRESULT hr = printer.get_CashSum(&sum);
    return Result(hr, {MoneyText(sum) + " (" + std::to_string(sum) + " kopecks)"});
}

HRESULT Item(TFiscalPrinterImpl& printer, const CommandCall& call, bool refund)
{
    const UniqueBstr name = Bstr(call.args[0].text);
    // Going through uint32 keeps all 32 bits of a large article number, which the signed long then
    // shows as negative: 3000000000 is passed as -1294967296. Without a fifth argument the article
    // is 0.
    const long article =
        call.Arg(4) ? static_cast<long>(static_cast<std::uint32_t>(call.args[4].number)) : 0;
    const VARIANT_BOOL partial = Flag(call.args[3].partial);
    const long count = Long(call.args[3]);
    // Both methods take their arguments in the same order, so a change to one list most likely
    // belongs in the other too.
    return refund ? printer.PrintRecRefund(name.get(), Long(call.args[1]), Long(call.args[2]),
                                           partial, count, article)
                  : printer.PrintRecItem(name.get(), Long(call.args[1]), Long(call.args[2]),
                                         partial, count, article);
}

} // namespace

std::string ObjectFailureText(TFiscalPrinterImpl& printer)
{
    const TTavroDriver& driver = printer.Driver();
    long code = 0;
    printer.get_ErrorCode(&code);
    UniqueBstr message;
    printer.get_ErrorMessage(message.put());
    std::string text = "error " + std::to_string(code) + " " + Text(message.get());
    // The register's error byte says most; status bits come next. A status
    // query the object ran after the failure usually carries neither.
    const TavroAnswerStatus* cause = nullptr;
    // Each loop stops at its first hit, and the second runs only if the first found nothing. With
    // flags 0x02 in answer 0 and error byte 17 in answer 1, answer 1 is the cause. The text then
    // shows both bytes of that one answer and never mixes two.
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

Outcome RunObjectCommand(TFiscalPrinterImpl& printer, const CommandCall& call)
{
    // The cases index call.args directly and rely on the parser having supplied the required
    // arguments; optional ones are tested with call.Arg first.
    switch (call.row->id) {
        case CommandId::Status: return Status(printer);
        case CommandId::Date: {
            UniqueBstr value;
            // Read before the Result call, as in CashSum, so that value is filled when its text is
            // taken.
            const HRESULT hr = printer.get_Date(value.put());
            return Result(hr, {Text(value.get())});
        }
        case CommandId::Time: {
            UniqueBstr value;
            const HRESULT hr = printer.get_Time(value.put());
            return Result(hr, {Text(value.get())});
        }
        case CommandId::SetTime: {
            // "143005" is shown as 14:30:05. substr throws when its start lies past the end, so
            // the text needs at least four characters.
            const std::string& t = call.args[0].text;
            return Result(printer.put_Time(Bstr(t).get()), {"time set to " + t.substr(0, 2) + ":" +
                                                            t.substr(2, 2) + ":" + t.substr(4)});
        }
        case CommandId::SetDate: {
            // The object takes the date as its getter gives it: DDMMYYYY.
            const std::string digits = FullDateDigits(call.args[0].text);
            return Result(printer.put_Date(Bstr(digits).get()), {"date set to " + DotDate(digits)});
        }
        case CommandId::Feed: return Result(printer.Feed(), {"paper fed"});
        case CommandId::Display:
            return Result(printer.DisplayLine(Bstr(call.args[0].text).get(),
                                              Flag(call.HasFlag("--header")),
                                              Flag(call.HasFlag("--right"))),
                          {std::string("shown on the display") +
                           (call.HasFlag("--header") ? " (header line)" : "") + ": " +
                           Quoted(call.args[0].text)});
        case CommandId::Drawer: return Result(printer.OpenDrawer(), {"drawer opened"});
        case CommandId::XReport:
            return Result(printer.PrintXReport(Long(call.args[0])), {"X report printed"});
        case CommandId::ZReport:
            return Result(printer.PrintZReport(Long(call.args[0])), {"Z report printed"});
        case CommandId::CashSum: return CashSum(printer);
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
            return Result(printer.PrintDiscount(Bstr(call.args[0].text).get(), Long(call.args[1]),
                                                Long(call.args[2])),
                          {"discount printed: " + Quoted(call.args[0].text)});
        case CommandId::Comment:
            return Result(printer.SetComment(Bstr(call.args[0].text).get()), {"comment printed"});
        case CommandId::Pay: {
            // Without a third argument the object gets an empty comment.
            const UniqueBstr comment = Bstr(call.Arg(2) ? call.args[2].text : std::string());
            const HRESULT hr =
                printer.Payment(Long(call.args[0]), Long(call.args[1]), comment.get());
            const long sum = Long(call.args[1]);
            // A sum of 0 is worded as paying the rest, not as "paid 0.00".
            std::string line = std::string(sum == 0 ? "paid the rest" : "paid " + MoneyText(sum)) +
                               " by " + PaymentName(Long(call.args[0]));
            // Has to come after Payment, because it is the state the payment left that tells
            // whether the receipt is closed. If the payment failed, Result drops the line anyway.
            if (printer.ReceiptState() == Tavro::rsNone) line += "; the receipt is closed";
            return Result(hr, {line});
        }
        case CommandId::Cancel: return Result(printer.CancelReceipt(), {"receipt cancelled"});
        case CommandId::CashIn:
            return Result(printer.CashIn(Long(call.args[0])),
                          {"cash in: " + MoneyText(call.args[0].number)});
        case CommandId::CashOut:
            return Result(printer.CashOut(Long(call.args[0])),
                          {"cash out: " + MoneyText(call.args[0].number)});
        case CommandId::DateReport:
            return Result(
                printer.PrintZReportByDate(Bstr(call.args[0].text).get(),
                                           Bstr(call.args[1].text).get(), Long(call.args[2]),
                                           Flag(call.HasFlag("--short"))),
                {std::string(call.HasFlag("--short") ? "short" : "full") + " report of the days " +
                 DotDate(call.args[0].text) + ".." + DotDate(call.args[1].text) + " printed"});
        case CommandId::NumberReport:
            return Result(printer.PrintZReportByNum(Long(call.args[0]), Long(call.args[1]),
                                                    Long(call.args[2])),
                          {"report of the Z reports " + std::to_string(call.args[0].number) + ".." +
                           std::to_string(call.args[1].number) + " printed"});
        case CommandId::Cashier: {
            const std::string& name = call.args[2].text;
            const std::string number = std::to_string(call.args[0].number);
            // An empty name is the request to remove the cashier; another name registers it under
            // the same two numbers.
            if (name.empty())
                return Result(printer.UnregisterCashier(Long(call.args[0]), Long(call.args[1])),
                              {"cashier " + number + " removed"});
            return Result(
                printer.RegisterCashier(Long(call.args[0]), Long(call.args[1]), Bstr(name).get()),
                {"cashier " + number + " registered: " + Quoted(name)});
        }
        case CommandId::HeadText:
            return Result(printer.put_HeadText(Bstr(call.args[0].text).get()),
                          {"receipt header set: " + Quoted(call.args[0].text)});
        case CommandId::BottomText:
            return Result(printer.put_BottomText(Bstr(call.args[0].text).get()),
                          {"receipt footer set: " + Quoted(call.args[0].text)});
        // Leaves the switch for the refusal below, as an id without a case would. It is the one
        // outcome here that carries its own failure text, since no call was made that could leave
        // an error in the object.
        case CommandId::ReadMemory: break;
    }
    Outcome outcome;
    outcome.failure = "not available through the fiscal printer object";
    return outcome;
}

} // namespace TavroCli

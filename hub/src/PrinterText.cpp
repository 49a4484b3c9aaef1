/*
 * Tells a refusal by the register from a fault of the line: LastFailure pairs the session's code
 * with the first nonzero error byte among the marked answers, and that byte, when there is one,
 * overrules the code in IsLineFault.
 */
#include "PrinterText.h"

namespace TavroHub {

PrinterFailure LastFailure(const Tavro::RegisterSession& printer)
{
    PrinterFailure failure;
    failure.code = printer.ErrorCode();
    failure.message = printer.ErrorMessage();
    if (failure.code == Tavro::eTavroNoError) return failure;
    const TTavroDriver& driver = printer.Driver();
    for (std::size_t i = 0; i < driver.AnswerCountSinceMark(); ++i)
        if (driver.AnswerSinceMark(i).errorCode != 0) {
            failure.registerError = driver.AnswerSinceMark(i).errorCode;
            break;
        }
    return failure;
}

bool IsLineFault(const PrinterFailure& failure)
{
    // The code eTavroProtocol with registerError 3 gives false; with registerError 0 the code
    // decides and gives true.
    return failure.registerError == 0 && IsLineFault(failure.code);
}

bool IsLineFault(long errorCode)
{
    switch (errorCode) {
        case Tavro::eTavroUnexpected:
        case Tavro::eTavroNotConnected:
        case Tavro::eTavroPortOpenError:
        case Tavro::eTavroProtocol:
        case Tavro::eTavroBusy:
        case Tavro::eTavroNoAnswer: return true;
        default: return false;
    }
}

bool ReadCounter(Tavro::RegisterSession& printer,
                 Tavro::SessionResult (Tavro::RegisterSession::*getter)(std::string&),
                 std::string& value)
{
    // Read into a local first, so a getter that fails leaves the caller's `value` as it was.
    std::string text;
    if (!(printer.*getter)(text).Succeeded()) return false;
    value = text;
    return true;
}

} // namespace TavroHub

#include "PrinterText.h"

namespace TavroHub {

PrinterFailure LastFailure(const Tavro::RegisterSession& printer)
{
    PrinterFailure failure;
    failure.code = printer.ErrorCode();
    failure.message = printer.ErrorMessage();
    return failure;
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
    std::string text;
    if (!(printer.*getter)(text).Succeeded()) return false;
    value = text;
    return true;
}

} // namespace TavroHub

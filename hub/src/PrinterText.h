#pragma once
// The register session's account of its last failure.

#include <string>

#include "RegisterSession.h"

namespace TavroHub {

struct PrinterFailure {
    long code = 0;
    std::string message; // the session's Russian message, in UTF-8
};

PrinterFailure LastFailure(const Tavro::RegisterSession& printer);

// Codes after which the line to the register cannot be trusted: the
// register may or may not have done what it was last sent.
bool IsLineFault(long errorCode);

// A counter of the session (LastRecNumber and the like) as text; false when
// the register did not answer.
bool ReadCounter(Tavro::RegisterSession& printer,
                 Tavro::SessionResult (Tavro::RegisterSession::*getter)(std::string&),
                 std::string& value);

} // namespace TavroHub

#pragma once
// The register session's account of its last failure.

#include <string>

#include "RegisterSession.h"

namespace TavroHub {

struct PrinterFailure {
    long code = 0;
    std::string message; // the session's Russian message, in UTF-8
    // The register's own error byte when it refused (0 when it did not
    // say): it answered, so the line is sound whatever `code` it maps to
    // (several bytes map to 5 or 1, codes that otherwise mean the line).
    int registerError = 0;
};

// The session's failure, with the first error byte the register answered
// since the driver's answers were last marked (RegisterSession marks
// them before each job and each step).
PrinterFailure LastFailure(const Tavro::RegisterSession& printer);

// Codes after which the line to the register cannot be trusted: the
// register may or may not have done what it was last sent.
bool IsLineFault(long errorCode);
// The same for a failure: never one the register refused with its byte.
bool IsLineFault(const PrinterFailure& failure);

// A counter of the session (LastRecNumber and the like) as text; false when
// the register did not answer.
bool ReadCounter(Tavro::RegisterSession& printer,
                 Tavro::SessionResult (Tavro::RegisterSession::*getter)(std::string&),
                 std::string& value);

} // namespace TavroHub

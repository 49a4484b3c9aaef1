#pragma once
// The one skeleton every operation of the session runs in: the body under a
// catch-all handler, a failure's line in the exchange log, and the outcome
// with the error code and the last answer's bytes.

#include "RegisterSession.h"

namespace Tavro {

template <class Body>
SessionResult RegisterSession::Guarded(Body&& body) noexcept
{
    SessionOutcome outcome;
    try {
        outcome = body();
    } catch (...) {
        lastError = eTavroUnexpected;
        outcome = SessionOutcome::unexpected;
    }
    if (outcome != SessionOutcome::done && lastError != eTavroNoError && driver.IsLogOn())
        LogFailure();
    return Outcome(outcome);
}

} // namespace Tavro

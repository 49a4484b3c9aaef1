// State, precondition checks and the result handler of the register
// session.

#include "RegisterSession.h"

#include "ErrorMessages.h"
#include "ResultTranslation.h"
#include "SessionGuard.h"
#include "TavroClock.h"
#include "TavroLogFile.h"

namespace Tavro {

RegisterSession::RegisterSession()
    : driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile())
{}

RegisterSession::RegisterSession(ITavroPort& port)
    : driver(port, TavroSystemClock(), TavroSystemLogFile())
{}

RegisterSession::~RegisterSession() = default;

std::string RegisterSession::ErrorMessage() const
{
    return TavroErrorMessageUtf8(lastError);
}

bool RegisterSession::IsOpened() const
{
    return driver.IsPortOpen();
}

// Gives 0 once the port is closed. Outcome makes no such substitution and copies whatever flags
// the driver holds.
std::uint8_t RegisterSession::StatusByte() const
{
    return driver.IsPortOpen() ? driver.StatusFlags() : 0;
}

bool RegisterSession::HasProtocolLevel(std::uint32_t level) const
{
    return driver.HasLevel(level);
}

// A snapshot of lastError and the driver's reply bytes, so it has to be taken after lastError has
// its final value and before another exchange.
SessionResult RegisterSession::Outcome(SessionOutcome outcome) const
{
    SessionResult result;
    result.outcome = outcome;
    result.errorCode = lastError;
    result.statusFlags = driver.StatusFlags();
    result.errorByte = driver.ErrorCode();
    return result;
}

// The code is stored before logging because LogFailure writes lastError into its line.
SessionResult RegisterSession::RecordUnexpected() noexcept
{
    lastError = eTavroUnexpected;
    if (driver.IsLogOn()) LogFailure();
    return Outcome(SessionOutcome::unexpected);
}

SessionResult RegisterSession::RequireOpenedPort()
{
    return Guarded([&] { return RequireOpened() ? SessionOutcome::done : SessionOutcome::failed; });
}

SessionResult RegisterSession::Succeed()
{
    return Guarded([&] { return Finish(true); });
}

// Besides testing the port, this clears the error left by the previous operation. The receipt
// checks below rely on that: they only add an error of their own and then compare lastError with
// eTavroNoError.
bool RegisterSession::RequireOpened()
{
    lastError = driver.IsPortOpen() ? eTavroNoError : eTavroNotConnected;
    return lastError == eTavroNoError;
}

// Judges by the session's own receiptState; the register is not asked.
bool RegisterSession::RequireNoReceipt()
{
    if (!RequireOpened()) return false;
    if (receiptState != rsNone) lastError = eTavroRecOpened;
    return lastError == eTavroNoError;
}

bool RegisterSession::RequireReceipt()
{
    if (!RequireOpened()) return false;
    if (receiptState == rsNone) lastError = eTavroRecNotOpened;
    return lastError == eTavroNoError;
}

bool RegisterSession::RequireSalesReceipt()
{
    if (!RequireOpened()) return false;
    if (receiptState == rsRefund)
        lastError = eTavroPayMoneyRec;
    else if (receiptState == rsNone)
        lastError = eTavroRecNotOpened;
    return lastError == eTavroNoError;
}

bool RegisterSession::RequireRefundReceipt()
{
    if (!RequireOpened()) return false;
    if (receiptState == rsSales)
        lastError = eTavroSalesRec;
    else if (receiptState == rsNone)
        lastError = eTavroRecNotOpened;
    return lastError == eTavroNoError;
}

// Overwrites lastError either way, so it must run only after the earlier checks have passed.
// Callers chain it with a short-circuit to keep the first error.
bool RegisterSession::RequireProtocolLevel(std::uint32_t level)
{
    lastError = HasProtocolLevel(level) ? eTavroNoError : eTavroBadVersion;
    return lastError == eTavroNoError;
}

// Leaves lastError alone when the argument is valid, so it can follow another check without
// disturbing its result.
bool RegisterSession::RequireArgument(bool valid)
{
    if (!valid) lastError = eTavroBadParam;
    return valid;
}

// Reads the driver's current status and error bytes, so it must be called before another exchange
// replaces them. The state is copied in and back out; with record false both fields return
// unchanged.
bool RegisterSession::ApplyDriverResult(TavroDriverResult result, bool record, bool checkStatus)
{
    ErrorState state{lastError, replyErrorWithStatus};
    const bool succeeded = JudgeDriverResult(result, driver.StatusFlags(), driver.ErrorCode(),
                                             record, checkStatus, state);
    lastError = state.lastError;
    replyErrorWithStatus = state.replyErrorWithStatus;
    return succeeded;
}

// Tells callers whether a failure is worth checking against the register's counters or state.
// Example: drNoAnswer gives true, drPortNotOpen falls to the default and gives false, and
// drDeviceError gives true only if the last recorded reply had both bytes nonzero. Quiet reads in
// between do not alter that flag.
bool RegisterSession::MayHaveBeenCarriedOut(TavroDriverResult result) const
{
    switch (result) {
        case drWriteFailed:
        case drBadAnswerStart:
        case drNak:
        case drDeviceBusy:
        case drSequenceMismatch:
        case drCommandMismatch:
        case drChecksumError:
        case drIncompleteAnswer:
        case drNoAnswer:
        // The error byte says whether the register carried the request out;
        // status bits alone only say what state it is in.
        case drStatusFlags: return true;
        case drDeviceError: return replyErrorWithStatus;
        default: return false;
    }
}

// A failure keeps the recorded error. Success clears it, which matters when a request first seen
// as failed, such as a payment, is then found to have been carried out.
SessionOutcome RegisterSession::Finish(bool succeeded)
{
    if (!succeeded) return SessionOutcome::failed;
    lastError = eTavroNoError;
    return SessionOutcome::done;
}

// Status bits count as failure here. Operations that must accept an answer despite them call
// ApplyDriverResult with checkStatus false instead.
SessionOutcome RegisterSession::FinishExchange(TavroDriverResult result)
{
    return Finish(ApplyDriverResult(result, true, true));
}

// Serves commands that take no arguments and need a single check; the command is not sent when the
// check fails.
SessionResult RegisterSession::DriverCommand(bool (RegisterSession::*check)(),
                                             TavroDriverResult (TTavroDriver::*command)())
{
    return Guarded([&] {
        if (!(this->*check)()) return SessionOutcome::failed;
        return FinishExchange((driver.*command)());
    });
}

} // namespace Tavro

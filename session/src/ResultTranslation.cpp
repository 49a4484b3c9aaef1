/*
 * Turns the outcome of one driver exchange into the session's error code and a verdict of success
 * or failure. JudgeDriverResult is where the parts meet: a device error is looked up by the
 * reply's error byte, status flags by the first matching status bit, and other results by their
 * own number. The tables are indexed directly, so the position of a row is its meaning, and
 * numbers past the end become eTavroUnexpected. Nothing is kept between calls: what has to be
 * remembered goes into the caller's ErrorState, and only when recording is asked for.
 */
#include "ResultTranslation.h"

#include "TavroDriver.h"
#include "TavroError.h"

namespace Tavro {
namespace {

// Driver results in their numeric order. drDeviceError (15) and
// drStatusFlags (16) are judged from the reply bytes instead; their rows are
// never read.
const long kDriverResultErrors[] = {
    eTavroNoError,           // 0 drOk
    eTavroPortAlreadyOpened, // 1 drPortAlreadyOpen
    eTavroNotConnected,      // 2 drPortNotOpen
    eTavroPortOpenError,     // 3 drPortOpenFailed
    eTavroConnected,         // 4 drPortCloseFailed
    eTavroPortOpenError,     // 5 drPortSetupFailed
    eTavroProtocol,          // 6 drWriteFailed
    eTavroProtocol,          // 7 drBadAnswerStart
    eTavroProtocol,          // 8 drNak
    eTavroBusy,              // 9 drDeviceBusy
    eTavroProtocol,          // 10 drSequenceMismatch
    eTavroProtocol,          // 11 drCommandMismatch
    eTavroProtocol,          // 12 drChecksumError
    eTavroProtocol,          // 13 drIncompleteAnswer
    eTavroNoAnswer,          // 14 drNoAnswer
    eTavroUnexpected,        // 15 drDeviceError
    eTavroUnexpected,        // 16 drStatusFlags
    eTavroBadPointer,        // 17 drOutputInUse
    eTavroStringTooLong,     // 18 drTextTooLong
    eTavroBadParam,          // 19 drBadParameter
    eTavroProtocol,          // 20 drLevelTooLow
};
// Taken from the table itself, so a row added at the end widens the accepted range at once. With
// rows 0 to 20 the count is 21, and result 21 is the first one out of range.
constexpr unsigned kDriverResultCount = sizeof kDriverResultErrors / sizeof kDriverResultErrors[0];

constexpr unsigned kDrDeviceError = drDeviceError;
constexpr unsigned kDrStatusFlags = drStatusFlags;

// The register's error bytes 0..45 in order.
const long kDeviceErrors[] = {
    eTavroNoError,        // 0
    eTavroPrinterError,   // 1
    eTavroOutOfPaper,     // 2
    eTavroUnexpected,     // 3
    eTavroFiscMemFailure, // 4
    eTavroUnexpected,     // 5
    eTavroUnexpected,     // 6
    eTavroUnexpected,     // 7
    eTavroFiscMemFull,    // 8
    eTavroUnexpected,     // 9
    eTavroUnexpected,     // 10
    eTavroUnexpected,     // 11
    eTavroUnexpected,     // 12
    eTavroUnexpected,     // 13
    eTavroUnexpected,     // 14
    eTavroUnexpected,     // 15
    eTavroCommandDenied,  // 16
    eTavroUnexpected,     // 17
    eTavroUnexpected,     // 18
    eTavroUnexpected,     // 19
    eTavroStringTooLong,  // 20
    eTavroWrongPass,      // 21
    eTavroProtocol,       // 22
    eTavroProtocol,       // 23
    eTavroProtocol,       // 24
    eTavroProtocol,       // 25
    eTavroProtocol,       // 26
    eTavroProtocol,       // 27
    eTavroDiffArt,        // 28
    eTavroUnexpected,     // 29
    eTavroProtocol,       // 30
    eTavroRecLineLimit,   // 31
    eTavroOverflow,       // 32
    eTavroOverflow,       // 33
    eTavroOverflow,       // 34
    eTavroMoneyUnderflow, // 35
    eTavroDateRollback,   // 36
    eTavroPayMoneyRec,    // 37
    eTavroSalesRec,       // 38
    eTavroRecNotOpened,   // 39
    eTavroUnexpected,     // 40
    eTavroZReport,        // 41
    eTavroNoRecs,         // 42
    eTavroNoCharge,       // 43
    eTavroCommandDenied,  // 44
    eTavroProtocol,       // 45
};
constexpr unsigned kDeviceErrorCount = sizeof kDeviceErrors / sizeof kDeviceErrors[0];

// The bit field is a mask that is ANDed with the status byte, not a bit position.
struct StatusBitError {
    std::uint8_t bit;
    long error;
};

// Several bits may be set at once; the first one in this order decides.
const StatusBitError kStatusBitOrder[] = {
    {sfTavroOutOfPaper, eTavroOutOfPaper},           {sfTavroFiscMemError, eTavroFiscMemFull},
    {sfTavroClockError, eTavroClockFailure},         {sfTavroDisplayError, eTavroDisplayError},
    {sfTavroSessionToLong, eTavroSessionTooLong},    {sfTavroLowPower, eTavroPrinterError},
    {sfTavroOperationDenied, eTavroOperationDenied}, {sfTavroNotReady, eTavroPrinterError},
};

} // namespace

long TavroErrorOfDriverResult(unsigned result) noexcept
{
    if (result >= kDriverResultCount) return eTavroUnexpected;
    return kDriverResultErrors[result];
}

long TavroErrorOfDeviceError(std::uint8_t errorByte) noexcept
{
    if (errorByte >= kDeviceErrorCount) return eTavroUnexpected;
    return kDeviceErrors[errorByte];
}

// Example: with sfTavroOutOfPaper and sfTavroLowPower both set the answer is eTavroOutOfPaper,
// because its row comes first. A byte that matches no row, 0 included, gives eTavroUnexpected.
long TavroErrorOfStatusBits(std::uint8_t statusByte) noexcept
{
    for (const StatusBitError& row : kStatusBitOrder)
        if (statusByte & row.bit) return row.error;
    return eTavroUnexpected;
}

// With record false the state is left untouched and only the verdict is returned, which lets a
// follow-up read run without hiding the error of the request before it. With checkStatus false,
// drStatusFlags counts as success.
bool JudgeDriverResult(unsigned result, std::uint8_t statusByte, std::uint8_t errorByte,
                       bool record, bool checkStatus, ErrorState& state) noexcept
{
    // Set ahead of the branches so that each recorded result replaces the value of the previous
    // one. RegisterSession::MayHaveBeenCarriedOut reads it later to judge a drDeviceError.
    if (record) state.replyErrorWithStatus = statusByte != 0 && errorByte != 0;

    // Error byte 2 records eTavroOutOfPaper and fails; byte 46 is past the table and records
    // eTavroUnexpected. Byte 0 counts as success, recorded or not, since row 0 is the one row
    // holding eTavroNoError.
    if (result == kDrDeviceError) {
        if (errorByte >= kDeviceErrorCount) {
            if (record) state.lastError = eTavroUnexpected;
            return false;
        }
        if (!record) return errorByte == 0;
        state.lastError = TavroErrorOfDeviceError(errorByte);
        return state.lastError == eTavroNoError;
    }

    if (result == kDrStatusFlags) {
        if (!checkStatus) {
            if (record) state.lastError = eTavroNoError;
            return true;
        }
        if (!record) return statusByte == 0;
        state.lastError = TavroErrorOfStatusBits(statusByte);
        return false;
    }

    if (result >= kDriverResultCount) {
        if (record) state.lastError = eTavroUnexpected;
        return false;
    }

    if (!record) return result == 0;
    state.lastError = TavroErrorOfDriverResult(result);
    return state.lastError == eTavroNoError;
}

} // namespace Tavro

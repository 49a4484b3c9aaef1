#pragma once
// Turning the outcome of one driver exchange into a TavroError: the one place
// where driver results, the register's error byte and its status bits meet
// the object's error code.

#include <cstdint>

namespace Tavro {

// TavroError for a driver result other than drDeviceError and
// drStatusFlags (those depend on the reply bytes); 1 for results the driver
// does not define.
long TavroErrorOfDriverResult(unsigned result) noexcept;

// TavroError for the register's error byte; 46 and above give
// eTavroUnexpected.
long TavroErrorOfDeviceError(std::uint8_t errorByte) noexcept;

// TavroError of the first status bit set, in the order in which they are
// judged; eTavroUnexpected when none is set.
long TavroErrorOfStatusBits(std::uint8_t statusByte) noexcept;

// What the object keeps of the last outcome.
struct ErrorState {
    long lastError = 0;
    bool replyErrorWithStatus = false;
};

// The result handler as a function of the reply: `result` is the driver's
// result of one exchange, `statusByte` and `errorByte` the status and error
// bytes of the last answer (0 when none arrived). With `record` it writes
// `state`; without it `state` is left alone. Returns whether the exchange
// counts as successful.
bool JudgeDriverResult(unsigned result, std::uint8_t statusByte, std::uint8_t errorByte,
                       bool record, bool checkStatus, ErrorState& state) noexcept;

} // namespace Tavro

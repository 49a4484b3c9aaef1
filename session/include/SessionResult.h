#pragma once
// What one operation of the register session came to: the way it ended, the
// session's error code (TavroError) and the status and error bytes of the
// register's last answer behind it. Plain values, so that every face (the
// COM objects, the hub, the CLI) reads the same outcome and turns it into
// its own form in one place.

#include <cstdint>

namespace Tavro {

enum class SessionOutcome : std::uint8_t {
    // The register did what was asked; the error code is 0.
    done,
    // An ordinary failure: the reason is the error code.
    failed,
    // An argument no register request can be made of (a discount type
    // outside the enumeration): nothing was sent, the error code is as it
    // was.
    invalidArgument,
    // An exception escaped the operation: the error code is 1.
    unexpected,
};

struct SessionResult {
    SessionOutcome outcome = SessionOutcome::done;
    long errorCode = 0;           // TavroError
    std::uint8_t statusFlags = 0; // status byte 1 of the last answer (TavroStatusFlags)
    std::uint8_t errorByte = 0;   // the register's error number in the last answer

    bool Succeeded() const { return outcome == SessionOutcome::done; }
};

} // namespace Tavro

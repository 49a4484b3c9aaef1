#pragma once
// What a failure of the fiscal printer object means to an HTTP client, in
// one table for every route: a register that answered with a refusal is
// not a dead register, and a till must be able to tell the two apart (it
// retries the one and fixes the other).

#include "HubJson.h"
#include "PrinterText.h"

namespace TavroHub {

struct FailureAnswer {
    int status;          // 503 not answering, 400 bad values, 422 refused
    const char* code;    // the error shape's "code"
    const char* message; // the error shape's "message"
};

FailureAnswer AnswerFor(long errorCode);
// The same for a failure: a register that refused with its own error byte
// answered, whatever code that byte maps to.
FailureAnswer AnswerFor(const PrinterFailure& failure);

// The error shape for `failure`, with the step that failed when there is
// one, and the register's error byte (`register_error`) when it gave one.
json FailureBody(const PrinterFailure& failure, const char* step = nullptr);

} // namespace TavroHub

/*
 * Turns a printer failure into an HTTP status and a JSON error body. The code alone picks one of
 * three fixed answers; the overload for a whole failure first looks for an error byte, which shows
 * that the register did answer. FailureBody builds on that overload, so a route that takes its
 * status from the same failure sends a matching body.
 */
#include "FailureAnswer.h"

namespace TavroHub {

namespace {

const FailureAnswer kNotAnswering{503, "register_not_answering", "the register does not answer"};
const FailureAnswer kBadValues{400, "bad_document", "the register cannot take these values"};
const FailureAnswer kRefused{422, "register_refused", "the register refused the operation"};

} // namespace

FailureAnswer AnswerFor(long errorCode)
{
    // No code at all: the object failed without the register saying why,
    // which only a line that went quiet does.
    if (errorCode == Tavro::eTavroNoError || IsLineFault(errorCode)) return kNotAnswering;
    if (errorCode == Tavro::eTavroBadParam || errorCode == Tavro::eTavroStringTooLong)
        return kBadValues;
    return kRefused;
}

FailureAnswer AnswerFor(const PrinterFailure& failure)
{
    // Error byte 5 with a code that IsLineFault accepts gives 422 here, where the code alone would
    // give 503.
    if (failure.registerError != 0 && IsLineFault(failure.code)) return kRefused;
    return AnswerFor(failure.code);
}

json FailureBody(const PrinterFailure& failure, const char* step)
{
    const FailureAnswer answer = AnswerFor(failure);
    json body = ErrorBody(answer.code, answer.message, failure.code, failure.message);
    if (failure.registerError != 0) {
        body["register_error"] = failure.registerError;
        body["message"] = std::string(answer.message) + " with its error byte " +
                          std::to_string(failure.registerError);
    }
    if (step) body["step"] = step;
    return body;
}

} // namespace TavroHub

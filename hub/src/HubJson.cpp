#include "HubJson.h"

#include "PlainRoute.h"

namespace TavroHub {

namespace {

struct TooDeep {};

} // namespace

json ErrorBody(const std::string& code, const std::string& message)
{
    return json{{"code", code}, {"message", message}};
}

json ErrorBody(const std::string& code, const std::string& message, long errorCode,
               const std::string& errorMessage)
{
    json body = ErrorBody(code, message);
    body["ErrorCode"] = errorCode;
    body["ErrorMessage"] = errorMessage;
    return body;
}

void SendJson(PlainAnswer& res, int status, const json& body)
{
    res.status = status;
    res.contentType = "application/json; charset=utf-8";
    // Replacement of invalid UTF-8 instead of an exception: a register text
    // must never turn an answer into a crash.
    res.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
}

void SendError(PlainAnswer& res, int status, const std::string& code, const std::string& message)
{
    SendJson(res, status, ErrorBody(code, message));
}

bool ParseBody(const std::string& text, int maxDepth, json& out, std::string& error)
{
    // The parser's callback sees the depth of every element as it goes: a
    // deep document is stopped there, before it costs stack or memory.
    const json::parser_callback_t limit = [maxDepth](int depth, json::parse_event_t, json&) {
        if (depth > maxDepth) throw TooDeep{};
        return true;
    };
    try {
        out = json::parse(text, limit);
        return true;
    } catch (const TooDeep&) {
        error = "the document is nested deeper than " + std::to_string(maxDepth) + " levels";
    } catch (const json::exception& e) {
        error = std::string("the body is not valid JSON: ") + e.what();
    }
    return false;
}

} // namespace TavroHub

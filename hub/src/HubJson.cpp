#include "HubJson.h"

#include "PlainRoute.h"

namespace TavroHub {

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

} // namespace TavroHub

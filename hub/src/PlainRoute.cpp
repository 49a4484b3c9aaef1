#include "PlainRoute.h"

#include "HubJson.h"

namespace TavroHub {

PlainAnswer PlainAnswer::Json(int status, const nlohmann::json& body)
{
    PlainAnswer answer;
    answer.status = status;
    answer.contentType = "application/json; charset=utf-8";
    // Replacement of invalid UTF-8 instead of an exception, as every answer
    // of the hub: a register text must never turn an answer into a crash.
    answer.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return answer;
}

PlainAnswer PlainAnswer::Error(int status, const std::string& code, const std::string& message)
{
    return Json(status, ErrorBody(code, message));
}

} // namespace TavroHub

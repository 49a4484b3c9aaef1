#pragma once
// JSON in and out of the hub: the one error shape every failure answers
// with (the parse of a request body is JsonBody.h).

#include <string>

#include <nlohmann/json.hpp>

#include "JsonBody.h"

namespace TavroHub {

struct PlainAnswer;

using nlohmann::json;

// {"code": "...", "message": "..."} plus, when the register said something,
// its "ErrorCode" and "ErrorMessage" (the fiscal printer object's own).
json ErrorBody(const std::string& code, const std::string& message);
json ErrorBody(const std::string& code, const std::string& message, long errorCode,
               const std::string& errorMessage);

void SendJson(PlainAnswer& res, int status, const json& body);
void SendError(PlainAnswer& res, int status, const std::string& code, const std::string& message);

} // namespace TavroHub

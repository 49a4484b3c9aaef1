/*
 * Matches header names without regard to case and builds JSON answers: a request's names are
 * lowered as they are stored, while an answer keeps the spelling it was given and is lowered at
 * each comparison.
 */
#include "PlainRoute.h"

#include <cctype>

#include "HubJson.h"

namespace TavroHub {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

void PlainRequest::AddHeader(const std::string& name, const std::string& value)
{
    // emplace keeps the value already there, so of "X-Id: 1" and then "x-id: 2" the request holds
    // "1".
    headers.emplace(Lower(name), value);
}

bool PlainRequest::HasHeader(const std::string& name) const
{
    return headers.count(Lower(name)) != 0;
}

std::string PlainRequest::Header(const std::string& name) const
{
    const auto it = headers.find(Lower(name));
    return it == headers.end() ? std::string() : it->second;
}

void PlainAnswer::SetHeader(const std::string& name, const std::string& value)
{
    for (auto& header : headers)
        if (Lower(header.first) == Lower(name)) {
            header.second = value;
            return;
        }
    headers.emplace_back(name, value);
}

PlainAnswer PlainAnswer::Json(int status, const nlohmann::json& body)
{
    PlainAnswer answer;
    SendJson(answer, status, body);
    return answer;
}

PlainAnswer PlainAnswer::Error(int status, const std::string& code, const std::string& message)
{
    return Json(status, ErrorBody(code, message));
}

} // namespace TavroHub

#pragma once
// Routes that take and give plain values. The server (HubServer.cpp) turns
// an HTTP request into a PlainRequest and the PlainAnswer back into the
// response, so a group of such routes needs no HTTP library; a program adds
// them to the hub's own routes (the technician's console) as a
// RouteExtension, behind the same request checks.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace TavroHub {

struct PlainRequest {
    std::vector<std::string> params; // the {parameters} of the path, in order
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers; // names in lower case
    std::string rawBody;
    nlohmann::json body; // the JSON object, for a route that reads a body

    // Header names are kept in lower case: HTTP compares them without case.
    void AddHeader(const std::string& name, const std::string& value);
    bool HasHeader(const std::string& name) const;
    // The header's value, empty when it is not there; the name in any case.
    std::string Header(const std::string& name) const;
};

struct PlainAnswer {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // A body made piece by piece as the client takes it, for an answer too
    // large to hold (the journal's export). Each call puts the next piece in
    // `piece` and sets `done` with the last; false ends the body short, and
    // the client sees no final chunk. When set, `body` is not sent.
    std::function<bool(std::string& piece, bool& done)> stream;

    void SetHeader(const std::string& name, const std::string& value);

    static PlainAnswer Json(int status, const nlohmann::json& body);
    // The hub's error shape {"code": ..., "message": ...}.
    static PlainAnswer Error(int status, const std::string& code, const std::string& message);
};

struct PlainRoute {
    std::string method; // GET, POST, PUT, DELETE
    std::string path;   // as the API description writes it: "/registers/{id}/tape"
    // The body must be a JSON object; anything else is answered 400 before
    // the handler runs.
    bool readsBody = false;
    // The first parameter names a register, for the request log.
    bool namesRegister = false;
    std::function<PlainAnswer(const PlainRequest&)> handler;
};

struct RouteExtension {
    std::vector<PlainRoute> routes;
    // Requests served without the token (a page's own files).
    std::function<bool(const std::string& method, const std::string& path)> isPublic;
    // Origins allowed beside the configured ones (a page's own), from the
    // Origin and Host headers.
    std::function<bool(const std::string& origin, const std::string& host)> isOwnOrigin;
};

} // namespace TavroHub

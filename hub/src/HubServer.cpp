#include "HubServer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <regex>

#include <httplib.h>

namespace TavroHub {

namespace {

// The route groups, in the order their routes are matched.
using RouteGroup = void (*)(HubRouter&, HubContext&);
const RouteGroup kRouteGroups[] = {
    &AddRegisterRoutes, &AddReceiptRoutes, &AddReportRoutes,
    &AddConsoleRoutes,  &AddJournalRoutes, &AddDayRoutes,
};

struct LogNote {
    std::chrono::steady_clock::time_point start;
    bool started = false;
    std::string registerId;
    std::string key;
    std::string outcome;
};
thread_local LogNote note;

std::atomic<httplib::Server*> serving{nullptr};

// "/registers/{id}/status" -> "/registers/([^/]+)/status"
std::string PathPattern(const std::string& path)
{
    static const std::regex parameter(R"(\{[^}/]+\})");
    return std::regex_replace(path, parameter, "([^/]+)");
}

// Compares without stopping at the first difference, so that the time of
// an answer says nothing about how much of a guessed token was right.
bool SameSecret(const std::string& given, const std::string& token)
{
    const std::size_t n = given.size() > token.size() ? given.size() : token.size();
    unsigned diff = given.size() == token.size() ? 0u : 1u;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        const unsigned char b = i < token.size() ? static_cast<unsigned char>(token[i]) : 0;
        diff |= static_cast<unsigned>(a ^ b);
    }
    return diff == 0 && !token.empty();
}

bool OriginAllowed(const HubConfig& config, const std::string& origin)
{
    for (const std::string& allowed : config.allowedOrigins) {
        if (allowed == origin) return true;
    }
    return false;
}

using Handled = httplib::Server::HandlerResponse;

Handled CheckRequest(const HubContext& hub, const httplib::Request& req, httplib::Response& res)
{
    note = LogNote{};
    note.start = std::chrono::steady_clock::now();
    note.started = true;

    const std::string origin = req.get_header_value("Origin");
    if (!origin.empty()) {
        // A page of any other origin must get nothing done here, preflight
        // or not: a browser sends some requests without asking first.
        if (!OriginAllowed(hub.config, origin) &&
            !IsOwnOrigin(hub, origin, req.get_header_value("Host"))) {
            SendError(res, 403, "origin_not_allowed",
                      "requests from the origin " + origin + " are not allowed");
            return Handled::Handled;
        }
        res.set_header("Access-Control-Allow-Origin", origin);
        res.set_header("Vary", "Origin");
    }
    if (req.method == "OPTIONS") {
        if (origin.empty()) {
            SendError(res, 400, "bad_request", "OPTIONS is only answered as a CORS preflight");
            return Handled::Handled;
        }
        res.status = 204;
        res.set_header("Access-Control-Allow-Methods", "GET, POST");
        res.set_header("Access-Control-Allow-Headers",
                       "Authorization, Content-Type, Idempotency-Key");
        res.set_header("Access-Control-Max-Age", "600");
        return Handled::Handled;
    }
    // A token in a URL ends up in histories, proxies and logs.
    if (req.has_param("token") || req.has_param("access_token")) {
        SendError(res, 400, "token_in_url",
                  "the token belongs in the Authorization header, never in the URL");
        return Handled::Handled;
    }
    if (IsConsoleAsset(req.method, req.path)) return Handled::Unhandled;
    const std::string authorization = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (authorization.compare(0, prefix.size(), prefix) != 0) {
        res.set_header("WWW-Authenticate", "Bearer");
        SendError(res, 401, "unauthorized", "the request has no Authorization: Bearer token");
        return Handled::Handled;
    }
    if (!SameSecret(authorization.substr(prefix.size()), hub.config.token)) {
        res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        SendError(res, 401, "unauthorized", "the token is wrong");
        return Handled::Handled;
    }
    return Handled::Unhandled;
}

Handled FillError(const httplib::Request& req, httplib::Response& res)
{
    if (!res.body.empty()) return Handled::Unhandled; // the handler said it already
    switch (res.status) {
        case 404:
            SendError(res, 404, "not_found", "no route " + req.method + " " + req.path);
            break;
        case 413:
            SendError(res, 413, "body_too_large", "the request body is over the hub's limit");
            break;
        case 408: SendError(res, 408, "timeout", "the request was not sent in time"); break;
        case 405: SendError(res, 405, "method_not_allowed", "method not allowed"); break;
        default: SendError(res, res.status, "bad_request", "the request could not be read"); break;
    }
    return Handled::Handled;
}

class RequestLog {
public:
    explicit RequestLog(const std::string& path)
    {
        if (!path.empty()) file.open(path, std::ios::app | std::ios::binary);
    }

    void Write(const httplib::Request& req, const httplib::Response& res)
    {
        long long ms = 0;
        if (note.started) {
            ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - note.start)
                     .count();
        }
        std::time_t now = std::time(nullptr);
        char stamp[32] = {};
        std::tm utc{};
        gmtime_s(&utc, &now);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
        // Only printable characters of the key reach the log line.
        std::string key = note.key;
        for (char& c : key) {
            if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) c = '?';
        }
        const std::string line = std::string(stamp) + " " + req.method + " " + req.path +
                                 " key=" + (key.empty() ? "-" : key) +
                                 " register=" + (note.registerId.empty() ? "-" : note.registerId) +
                                 " status=" + std::to_string(res.status) +
                                 " outcome=" + (note.outcome.empty() ? "-" : note.outcome) +
                                 " ms=" + std::to_string(ms) + "\n";
        std::lock_guard<std::mutex> lock(mutex);
        if (file.is_open()) {
            file << line;
            file.flush();
        } else {
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
        }
        note = LogNote{};
    }

private:
    std::mutex mutex;
    std::ofstream file;
};

} // namespace

RegisterWorker* HubContext::Worker(const std::string& id) const
{
    std::shared_lock<std::shared_mutex> guard(registersLock);
    auto it = workers.find(id);
    return it == workers.end() ? nullptr : it->second.get();
}

void HubRouter::Get(const std::string& path, Handler handler)
{
    server.Get(PathPattern(path), std::move(handler));
    routes.push_back({"GET", path});
}

void HubRouter::Post(const std::string& path, Handler handler)
{
    server.Post(PathPattern(path), std::move(handler));
    routes.push_back({"POST", path});
}

void HubRouter::Put(const std::string& path, Handler handler)
{
    server.Put(PathPattern(path), std::move(handler));
    routes.push_back({"PUT", path});
}

void HubRouter::Delete(const std::string& path, Handler handler)
{
    server.Delete(PathPattern(path), std::move(handler));
    routes.push_back({"DELETE", path});
}

void NoteRegister(const std::string& id)
{
    note.registerId = id;
}

void NoteKey(const std::string& key)
{
    note.key = key;
}

void NoteOutcome(const std::string& outcome)
{
    note.outcome = outcome;
}

bool ReadJsonBody(const HubContext& hub, const httplib::Request& req, httplib::Response& res,
                  json& body)
{
    std::string error;
    if (!ParseBody(req.body, hub.config.maxJsonDepth, body, error)) {
        SendError(res, 400, "bad_json", error);
        return false;
    }
    if (!body.is_object()) {
        SendError(res, 400, "bad_json", "the body must be a JSON object");
        return false;
    }
    return true;
}

RegisterWorker* RegisterOf(const HubContext& hub, const httplib::Request& req,
                           httplib::Response& res)
{
    const std::string id = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    RegisterWorker* worker = hub.Worker(id);
    if (!worker) {
        SendError(res, 404, "unknown_register", "no register '" + id + "' is configured");
        return nullptr;
    }
    NoteRegister(id);
    return worker;
}

std::vector<RouteInfo> SetUpServer(httplib::Server& server, HubContext& hub)
{
    HubRouter router(server);
    for (RouteGroup group : kRouteGroups) group(router, hub);

    server.set_payload_max_length(hub.config.maxBodyBytes);
    // A slow client holds one connection thread for at most these times.
    const int ms = hub.config.readTimeoutMs;
    server.set_read_timeout(ms / 1000, (ms % 1000) * 1000);
    server.set_write_timeout(ms / 1000, (ms % 1000) * 1000);
    // The connection's wait for its first request is the keep-alive wait:
    // shorter than the read time-out, it would close a client that was only
    // slow to start (a loaded till, a busy network) without a word, where
    // the read time-out promises it that long. Whole seconds, rounded up.
    server.set_keep_alive_timeout((ms + 999) / 1000);
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.set_pre_routing_handler([&hub](const httplib::Request& req, httplib::Response& res) {
        return CheckRequest(hub, req, res);
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(&FillError));
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            SendError(res, 500, "internal", "the hub failed to answer this request");
        });
    return router.Routes();
}

bool RunHub(HubContext& hub, std::string& error)
{
    if (!hub.journal.Open(hub.config.journal, hub.config.journalKeepDays, error)) return false;
    for (const std::string& notice : hub.journal.Notices())
        std::printf("tavro-hub: %s\n", notice.c_str());
    httplib::Server server;
    SetUpServer(server, hub);
    auto log = std::make_shared<RequestLog>(hub.config.requestLog);
    server.set_logger(
        [log](const httplib::Request& req, const httplib::Response& res) { log->Write(req, res); });
    int port = hub.config.port;
    if (port == 0) {
        port = server.bind_to_any_port(hub.config.host);
        if (port <= 0) {
            error = "listen: cannot listen on " + hub.config.host;
            return false;
        }
    } else if (!server.bind_to_port(hub.config.host, port)) {
        error = "listen: cannot listen on " + hub.config.host + ":" + std::to_string(port);
        return false;
    }
    for (const auto& item : hub.config.registers)
        hub.workers[item.first] = std::make_unique<RegisterWorker>(item.first, item.second);
    AttachJournal(hub);
    std::printf("tavro-hub: listening on %s:%d\n", hub.config.host.c_str(), port);
    std::fflush(stdout);
    serving = &server;
    const bool served = server.listen_after_bind();
    serving = nullptr;
    hub.workers.clear();
    if (!served) error = "listen: the server stopped";
    return served;
}

void StopServing()
{
    if (httplib::Server* server = serving.load()) server->stop();
}

} // namespace TavroHub

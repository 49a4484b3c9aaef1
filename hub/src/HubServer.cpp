#include "HubServer.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include <httplib.h>

#include "HubLog.h"
#include "HubPortMarks.h"
#include "HubTransport.h"

namespace TavroHub {

namespace {

// The route groups, in the order their routes are matched.
using RouteGroup = void (*)(HubRouter&, HubContext&);
const RouteGroup kRouteGroups[] = {
    &AddRegisterRoutes, &AddReceiptRoutes, &AddReportRoutes,
    &AddJournalRoutes,  &AddDayRoutes,     &AddUnsettledRoutes,
};

// What is gathered about the current request for its log line. started stays false when a request
// is answered without reaching CheckRequest, and the line then shows ms=0 instead of a time
// counted from an unset start.
struct LogNote {
    std::chrono::steady_clock::time_point start;
    bool started = false;
    std::string registerId;
    std::string key;
    std::string outcome;
};
// One per thread, so requests served at the same time do not mix their notes. A pool thread serves
// many requests, so CheckRequest and RequestLog::Write both reset it.
thread_local LogNote note;

// The server that serves now, under servingLock. A stop asked for while the
// hub starts (a signal then) must not be lost: the server's own stop does
// nothing before it listens, so a stop waits for that, and a hub asked to
// stop before it listens does not listen.
std::mutex servingLock;
httplib::Server* serving = nullptr;
bool stopAsked = false;

// "/registers/{id}/status" -> "/registers/([^/]+)/status"
std::string PathPattern(const std::string& path)
{
    // Static, so the expression is compiled once. The rest of the path goes into the pattern
    // unescaped, so a character special to regular expressions keeps its special meaning there.
    static const std::regex parameter(R"(\{[^}/]+\})");
    return std::regex_replace(path, parameter, "([^/]+)");
}

// Compares without stopping at the first difference, so that the time of
// an answer says nothing about how much of a guessed token was right.
bool SameSecret(const std::string& given, const std::string& token)
{
    const std::size_t n = given.size() > token.size() ? given.size() : token.size();
    // The shorter string is padded with 0 bytes below, so a difference in length has to count from
    // the start: otherwise a token ending in a 0 byte would equal the same token without it.
    unsigned diff = given.size() == token.size() ? 0u : 1u;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        const unsigned char b = i < token.size() ? static_cast<unsigned char>(token[i]) : 0;
        diff |= static_cast<unsigned>(a ^ b);
    }
    // An empty configured token matches nothing, not even an empty one from the client.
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

// A plain answer onto the HTTP response.
void Deliver(const PlainAnswer& answer, httplib::Response& res)
{
    res.status = answer.status;
    for (const auto& header : answer.headers) res.set_header(header.first, header.second);
    if (!answer.stream) {
        res.set_content(answer.body, answer.contentType);
        return;
    }
    auto stream = answer.stream;
    res.set_chunked_content_provider(
        answer.contentType, [stream](std::size_t, httplib::DataSink& sink) {
            std::string piece;
            bool done = false;
            if (!stream(piece, done)) return false;
            if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
            if (done) sink.done();
            return true;
        });
}

void SendError(httplib::Response& res, int status, const std::string& code,
               const std::string& message)
{
    PlainAnswer answer;
    TavroHub::SendError(answer, status, code, message);
    Deliver(answer, res);
}

PlainRequest PlainOf(const httplib::Request& req)
{
    PlainRequest plain;
    for (std::size_t i = 1; i < req.matches.size(); ++i)
        plain.params.push_back(req.matches[i].str());
    for (const auto& param : req.params) plain.query.emplace(param.first, param.second);
    for (const auto& header : req.headers) plain.AddHeader(header.first, header.second);
    // The library drops a header sent blank; a blank Idempotency-Key must
    // still reach its check, or it would read as no key at all.
    if (!req.has_header("Idempotency-Key") && BlankHeaderSent("Idempotency-Key"))
        plain.AddHeader("Idempotency-Key", "");
    plain.rawBody = req.body;
    return plain;
}

bool HasControlCharacter(const std::string& text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// The header's whole value: get_header_value stops at a NUL, so that
// "Bearer TOKEN\0junk" would read as the token alone.
std::string RawHeader(const httplib::Request& req, const char* name)
{
    auto it = req.headers.find(name);
    return it == req.headers.end() ? std::string() : it->second;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

Handled CheckRequestHead(const HubContext& hub, const httplib::Request& req, httplib::Response& res)
{
    // The library would read a declared body to its end before refusing
    // it: 10^12 bytes would hold the connection until it timed out.
    if (req.has_header("Content-Length")) {
        const std::string length = req.get_header_value("Content-Length");
        char* end = nullptr;
        const unsigned long long declared = std::strtoull(length.c_str(), &end, 10);
        if (length.empty() || *end != '\0' || length[0] == '-') {
            SendError(res, 400, "bad_request", "Content-Length is not a number");
            return Handled::Handled;
        }
        if (declared > hub.config.maxBodyBytes) {
            SendError(res, 413, "body_too_large", "the request body is over the hub's limit");
            return Handled::Handled;
        }
    } else if (!req.has_header("Transfer-Encoding")) {
        NoBodyFollows();
    }

    const std::string origin = req.get_header_value("Origin");
    if (!origin.empty()) {
        // A page of any other origin must get nothing done here, preflight
        // or not: a browser sends some requests without asking first.
        const RouteExtension& more = hub.extension;
        if (!OriginAllowed(hub.config, origin) &&
            !(more.isOwnOrigin && more.isOwnOrigin(origin, req.get_header_value("Host")))) {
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
        res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE");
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
    if (hub.extension.isPublic && hub.extension.isPublic(req.method, req.path))
        return Handled::Unhandled;
    const std::string authorization = RawHeader(req, "Authorization");
    if (HasControlCharacter(authorization)) {
        res.set_header("WWW-Authenticate", "Bearer error=\"invalid_request\"");
        SendError(res, 401, "unauthorized", "the Authorization header has control characters");
        return Handled::Handled;
    }
    // The scheme's name is case-insensitive; the token is not.
    const std::string prefix = "Bearer ";
    if (!StartsWithNoCase(authorization, prefix)) {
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

Handled CheckRequest(const HubContext& hub, const httplib::Request& req, httplib::Response& res)
{
    note = LogNote{};
    note.start = std::chrono::steady_clock::now();
    note.started = true;
    const Handled handled = CheckRequestHead(hub, req, res);
    // Answered before its body was read: what is left of the body cannot
    // be told from a next request on the connection.
    if (handled == Handled::Handled &&
        ((req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0") ||
         req.has_header("Transfer-Encoding")))
        CloseAfterAnswer();
    return handled;
}

Handled FillError(const httplib::Request& req, httplib::Response& res)
{
    if (!res.body.empty()) return Handled::Unhandled; // the handler said it already
    // The body was cut at the limit, or did not come in time: the library
    // only knows it could not read it.
    if (CurrentRequestFault() == RequestFault::BodyTooLarge) res.status = 413;
    if (CurrentRequestFault() == RequestFault::TooSlow) res.status = 408;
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
    // With an empty path the file stays closed, and Write then uses standard output.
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
        // Only printable characters of the key reach the log line.
        std::string key = note.key;
        for (char& c : key) {
            if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) c = '?';
        }
        // The file's lines carry their time; the hub's log stamps its own
        // unless journald does.
        const bool stamped = file.is_open() || HubLogNeedsStamp();
        const std::string line = (stamped ? UtcStamp(std::time(nullptr)) + " " : std::string()) +
                                 req.method + " " + req.path + " key=" + (key.empty() ? "-" : key) +
                                 " register=" + (note.registerId.empty() ? "-" : note.registerId) +
                                 " status=" + std::to_string(res.status) +
                                 " outcome=" + (note.outcome.empty() ? "-" : note.outcome) +
                                 " ms=" + std::to_string(ms);
        if (file.is_open()) {
            std::lock_guard<std::mutex> lock(mutex);
            file << line << "\n";
            file.flush();
        } else {
            HubLog(HubLogLevel::Info, line);
        }
        note = LogNote{};
    }

private:
    std::mutex mutex;
    std::ofstream file;
};

} // namespace

// The shared lock covers only the lookup, as registers can be added while the hub runs. The caller
// keeps a bare pointer after it is released, so an entry must not be removed or replaced while
// requests are being served.
RegisterWorker* HubContext::Worker(const std::string& id) const
{
    std::shared_lock<std::shared_mutex> guard(registersLock);
    auto it = workers.find(id);
    return it == workers.end() ? nullptr : it->second.get();
}

void HubRouter::Get(const std::string& path, Handler handler)
{
    entries.push_back({{"GET", path}, std::move(handler)});
}

void HubRouter::Post(const std::string& path, Handler handler)
{
    entries.push_back({{"POST", path}, std::move(handler)});
}

void HubRouter::Put(const std::string& path, Handler handler)
{
    entries.push_back({{"PUT", path}, std::move(handler)});
}

void HubRouter::Delete(const std::string& path, Handler handler)
{
    entries.push_back({{"DELETE", path}, std::move(handler)});
}

// This and the two functions below write to the calling thread's note, so they must be called on
// the thread that handles the request, not from a worker's own thread.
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

bool ReadJsonBody(const HubContext& hub, const PlainRequest& req, PlainAnswer& res, json& body)
{
    std::string error;
    if (!ParseBody(req.rawBody, hub.config.maxJsonDepth, body, error)) {
        SendError(res, 400, "bad_json", error);
        return false;
    }
    if (!body.is_object()) {
        SendError(res, 400, "bad_json", "the body must be a JSON object");
        return false;
    }
    return true;
}

RegisterWorker* RegisterOf(const HubContext& hub, const PlainRequest& req, PlainAnswer& res)
{
    const std::string id = req.params.empty() ? std::string() : req.params[0];
    RegisterWorker* worker = hub.Worker(id);
    if (!worker) {
        SendError(res, 404, "unknown_register", "no register '" + id + "' is configured");
        return nullptr;
    }
    NoteRegister(id);
    return worker;
}

namespace {

// A plain route of the console's kind as a route of the router.
void AddPlainRoute(HubRouter& router, const HubContext& hub, const PlainRoute& route)
{
    HubRouter::Handler handler = [&hub, route](const PlainRequest& req, PlainAnswer& res) {
        PlainRequest plain = req;
        if (route.readsBody && !ReadJsonBody(hub, req, res, plain.body)) return;
        if (route.namesRegister && !plain.params.empty()) NoteRegister(plain.params[0]);
        res = route.handler(plain);
    };
    if (route.method == "GET")
        router.Get(route.path, std::move(handler));
    else if (route.method == "POST")
        router.Post(route.path, std::move(handler));
    else if (route.method == "PUT")
        router.Put(route.path, std::move(handler));
    else if (route.method == "DELETE")
        router.Delete(route.path, std::move(handler));
}

HubRouter RouteTable(HubContext& hub)
{
    HubRouter router;
    for (RouteGroup group : kRouteGroups) group(router, hub);
    for (const PlainRoute& route : hub.extension.routes) AddPlainRoute(router, hub, route);
    return router;
}

// Builds the route table on `server` with the request checks in front.
void SetUpServer(httplib::Server& server, HubContext& hub)
{
    const HubRouter router = RouteTable(hub);
    for (const HubRouter::Entry& entry : router.Entries()) {
        const HubRouter::Handler handler = entry.handler;
        auto http = [handler](const httplib::Request& req, httplib::Response& res) {
            PlainAnswer answer;
            handler(PlainOf(req), answer);
            Deliver(answer, res);
        };
        const std::string pattern = PathPattern(entry.route.path);
        if (entry.route.method == "GET")
            server.Get(pattern, http);
        else if (entry.route.method == "POST")
            server.Post(pattern, http);
        else if (entry.route.method == "PUT")
            server.Put(pattern, http);
        else if (entry.route.method == "DELETE")
            server.Delete(pattern, http);
    }
    server.set_payload_max_length(hub.config.maxBodyBytes);
    // A slow client holds one connection thread for at most these times.
    const int ms = hub.config.readTimeoutMs;
    server.set_read_timeout(ms / 1000, (ms % 1000) * 1000);
    server.set_write_timeout(ms / 1000, (ms % 1000) * 1000);
    // What the answers' Keep-Alive header says: a connection waits for its
    // next request as long as a request may take. Whole seconds, rounded up.
    server.set_keep_alive_timeout((ms + 999) / 1000);
    server.set_pre_routing_handler([&hub](const httplib::Request& req, httplib::Response& res) {
        return CheckRequest(hub, req, res);
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(&FillError));
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            SendError(res, 500, "internal", "the hub failed to answer this request");
        });
}

} // namespace

std::vector<RouteInfo> ListRoutes(HubContext& hub)
{
    const HubRouter router = RouteTable(hub);
    std::vector<RouteInfo> routes;
    for (const HubRouter::Entry& entry : router.Entries()) routes.push_back(entry.route);
    return routes;
}

bool RunHub(HubContext& hub, std::string& error)
{
    hub.journal.SetAlarm([](const std::string& line) { HubLog(HubLogLevel::Error, line); });
    if (!hub.journal.Open(hub.config.journal, hub.config.journalKeepDays, error)) return false;
    for (const std::string& notice : hub.journal.Notices())
        HubLog(HubLogLevel::Info, "tavro-hub: " + notice);
    TransportLimits limits;
    limits.requestTimeoutMs = hub.config.readTimeoutMs;
    limits.maxBodyBytes = hub.config.maxBodyBytes;
    limits.maxConnectionsPerAddress = hub.config.maxConnectionsPerAddress;
    std::unique_ptr<httplib::Server> gated = MakeGatedServer(limits);
    httplib::Server& server = *gated;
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
    std::vector<std::string> notices;
    const std::unique_ptr<HubPortMarks> marks = MarkRegisterPorts(hub.config, notices);
    for (const std::string& notice : notices) HubLog(HubLogLevel::Warning, "tavro-hub: " + notice);
    AttachJournal(hub);
    if (hub.started) hub.started();
    HubLog(HubLogLevel::Info,
           "tavro-hub: listening on " + hub.config.host + ":" + std::to_string(port));
    bool listen = false;
    {
        std::lock_guard<std::mutex> lock(servingLock);
        listen = !stopAsked;
        if (listen) serving = &server;
    }
    const bool served = !listen || server.listen_after_bind();
    {
        std::lock_guard<std::mutex> lock(servingLock);
        serving = nullptr;
    }
    // Requests in progress have had their answers (the server waits for
    // its serving threads); each worker finishes what it was given and
    // closes its register's port.
    if (hub.stopping) hub.stopping();
    hub.workers.clear();
    if (!served) error = "listen: the server stopped";
    return served;
}

void StopServing()
{
    std::lock_guard<std::mutex> lock(servingLock);
    stopAsked = true;
    if (!serving) return;
    // It listens within moments of being set; bounded all the same.
    for (int i = 0; i < 5000 && !serving->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    serving->stop();
}

} // namespace TavroHub

// The routes of the technician's console: the page and its files, and the
// calls only the page needs (find, adding a register, the register's
// details, the exchange log, port mappings, the error guide, the
// simulator's tape).

#include "Console.h"

#include <memory>
#include <mutex>
#include <set>

#include "ConsoleAssets.h"
#include "ConsoleLog.h"
#include "ConsolePortMaps.h"
#include "ConsoleTape.h"
#include "ErrorGuide.h"
#include "ErrorMessages.h"
#include "FindJob.h"
#include "HubConfig.h"
#include "HubJson.h"
#include "PrinterText.h"
#include "TavroError.h"

namespace TavroHub {

namespace {

// Both the default for GET /log and the largest count it accepts. The error text in Log spells out
// 200 and has to follow a change here.
constexpr std::size_t kLogLines = 200;
constexpr std::size_t kTapeLines = 400;

PlainAnswer Json(int status, const json& body)
{
    return PlainAnswer::Json(status, body);
}

PlainAnswer Error(int status, const std::string& code, const std::string& message)
{
    return PlainAnswer::Error(status, code, message);
}

bool Configured(const ConsoleHost& host, const std::string& id, ConsoleRegister& found)
{
    for (const ConsoleRegister& r : host.Registers())
        if (r.id == id) {
            found = r;
            return true;
        }
    return false;
}

PlainAnswer UnknownRegister(const std::string& id)
{
    return Error(404, "unknown_register", "no register '" + id + "' is configured");
}

json FoundJson(const FoundRegister& f)
{
    return {{"port", f.port},
            {"baud", f.baud},
            {"serial_number", f.serialNumber},
            {"fiscal_number", f.fiscalNumber},
            {"firmware", f.firmware},
            {"protocol_level", f.protocolLevel}};
}

// The search in progress, one at a time: two scans would open each other's
// ports.
struct FindState {
    // Guards job and count; both find handlers hold it while they use them.
    std::mutex lock;
    // Kept after the search ends, so its results can be fetched until the next search replaces it.
    std::unique_ptr<FindJob> job;
    int count = 0;
};

// The one FindState of the process, built on first use; C++ makes that initialisation safe between
// request threads.
FindState& Find()
{
    static FindState state;
    return state;
}

PlainAnswer StartFind(const ConsoleHost& host, const PlainRequest& req)
{
    const json& body = req.body;
    std::vector<std::string> args;
    // The ports are always named: a search opens every port it tries, and
    // one that nobody asked for may be another program's.
    const auto ports = body.find("ports");
    if (ports == body.end() || !ports->is_string())
        return Error(400, "bad_document", "ports: the ports to try, FROM-TO, say \"1-16\"");
    args.insert(args.end(), {"--ports", ports->get<std::string>()});
    if (const auto bauds = body.find("bauds"); bauds != body.end()) {
        std::string list;
        if (!bauds->is_array() || bauds->empty())
            return Error(400, "bad_document", "bauds: a list of speeds");
        for (const json& b : *bauds) {
            if (!b.is_number_unsigned())
                return Error(400, "bad_document", "bauds: a list of speeds");
            list += (list.empty() ? "" : ",") + std::to_string(b.get<unsigned>());
        }
        args.insert(args.end(), {"--baud", list});
    }
    // The parser tavro-cli find uses too, so both take the same ports and
    // speeds.
    const TavroFind::FindParse parse = TavroFind::ParseFindOptions(args);
    if (!parse.options) return Error(400, "bad_document", parse.error);

    std::set<int> busy;
    for (const ConsoleRegister& r : host.Registers()) busy.insert(static_cast<int>(r.port));
    FindState& find = Find();
    const std::lock_guard<std::mutex> guard(find.lock);
    if (find.job && !find.job->Done())
        return Error(409, "find_running", "a search is already running");
    const std::string id = std::to_string(++find.count);
    find.job = std::make_unique<FindJob>(id, *parse.options, busy);
    return Json(202, json{{"job", id}});
}

PlainAnswer FindProgressOf(const PlainRequest& req)
{
    FindProgress p;
    {
        FindState& find = Find();
        const std::lock_guard<std::mutex> guard(find.lock);
        if (!find.job || find.job->Progress().id != req.params[0])
            return Error(404, "unknown_search", "no search " + req.params[0]);
        p = find.job->Progress();
    }
    json found = json::array();
    for (const FoundRegister& f : p.found) found.push_back(FoundJson(f));
    return Json(200, json{{"job", p.id},
                          {"done", p.done},
                          {"tried", p.tried},
                          {"total", p.total},
                          {"port", p.port},
                          {"baud", p.baud},
                          {"found", found},
                          {"skipped", p.skipped}});
}

PlainAnswer AddRegister(ConsoleHost& host, const PlainRequest& req)
{
    const json& body = req.body;
    const auto id = body.find("id");
    const auto port = body.find("port");
    const auto baud = body.find("baud");
    if (id == body.end() || !id->is_string())
        return Error(400, "bad_document", "id: the register's name");
    if (port == body.end() || !port->is_number_integer())
        return Error(400, "bad_document", "port: a COM number 1..255");
    if (baud == body.end() || !baud->is_number_integer())
        return Error(400, "bad_document", "baud: the line speed");
    int status = 400;
    std::string code, why;
    if (!host.AddRegister(id->get<std::string>(), port->get<long>(), baud->get<long>(), status,
                          code, why))
        return Error(status, code, why);
    return Json(201, json{{"id", *id}, {"port", *port}, {"baud", *baud}});
}

// What the page shows of a register beyond its state: the status answer's
// texts and flags, and the cash sum.
PlainAnswer Details(ConsoleHost& host, const PlainRequest& req)
{
    ConsoleRegister configured;
    if (!Configured(host, req.params[0], configured)) return UnknownRegister(req.params[0]);
    json answer;
    int status = 200;
    const bool ran = host.RunOnRegister(configured.id, [&](RegisterSession& session) {
        PrinterFailure failure;
        Tavro::StatusRecord record;
        long cash = 0;
        // The status answer is read whatever bits it carries (out of paper
        // is what the page must show then, not a failure).
        if (!session.Ensure(failure) || !session.printer.QuietStatus(record)) {
            if (session.Connected()) failure = session.Failure();
            answer = ErrorBody("register_not_answering", "the register does not answer",
                               failure.code, failure.message);
            status = 503;
            return;
        }
        const long flags = session.printer.StatusByte();
        // The session gives the register's texts in UTF-8.
        answer = json{{"serial_number", record.serialNumber},
                      {"fiscal_number", record.fiscalNumber},
                      {"firmware", record.firmwareVersion},
                      {"protocol_level", record.protocolLevel},
                      {"fiscal_mode", record.fiscalMode},
                      {"receipt_open", record.receiptOpen},
                      {"out_of_paper", (flags & Tavro::sfTavroOutOfPaper) != 0},
                      {"session_over_24h", (flags & Tavro::sfTavroSessionToLong) != 0},
                      {"baud", configured.baud}};
        if (session.printer.CashSum(cash).Succeeded()) answer["cash_sum"] = cash;
    });
    if (!ran) return UnknownRegister(configured.id);
    return Json(status, answer);
}

PlainAnswer Errors()
{
    // The message as ErrorMessage gives it, the meaning and advice from the
    // object's guide: the tables docs/ is written from.
    json rows = json::array();
    for (const Tavro::TavroErrorGuide* a = Tavro::ErrorGuideBegin(); a != Tavro::ErrorGuideEnd();
         ++a)
        rows.push_back({{"code", a->code},
                        {"name", a->name},
                        {"message", Tavro::TavroErrorMessageUtf8(a->code)},
                        {"meaning", a->meaning},
                        {"advice", a->advice}});
    return Json(200, json{{"errors", rows}});
}

// Shared by GET and PUT /log, so a switch is answered with the state as read back, not with the
// value that was sent.
json LogStateJson()
{
    const ConsoleLogState state = ReadConsoleLogState();
    return json{{"enabled", state.enabled}, {"folder", state.folder}, {"source", state.source}};
}

PlainAnswer Log(const PlainRequest& req)
{
    std::size_t count = kLogLines;
    if (const auto lines = req.query.find("lines"); lines != req.query.end()) {
        const std::string& text = lines->second;
        if (text.empty() || text.size() > 3 ||
            text.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(text) > kLogLines)
            return Error(400, "bad_request", "lines: 0..200");
        count = std::stoul(text);
    }
    json answer = LogStateJson();
    answer["lines"] = LastLogLines(count);
    return Json(200, answer);
}

PlainAnswer SwitchLog(ConsoleHost& host, const PlainRequest& req)
{
    const auto enabled = req.body.find("enabled");
    if (enabled == req.body.end() || !enabled->is_boolean())
        return Error(400, "bad_document", "enabled: true or false");
    std::string why;
    if (!SwitchConsoleLog(enabled->get<bool>(), why)) return Error(500, "log_switch", why);
    // The driver reads the switch when it opens its port: each register is
    // opened again on its own thread, between two requests (the hub leaves
    // no receipt open between requests, so nothing is cancelled).
    for (const ConsoleRegister& r : host.Registers())
        host.RunOnRegister(r.id, [](RegisterSession& session) {
            PrinterFailure failure;
            session.MarkSuspect();
            session.Ensure(failure);
        });
    return Json(200, LogStateJson());
}

PlainAnswer DownloadLog()
{
    std::string name;
    PlainAnswer answer;
    answer.body = TodaysLog(name);
    answer.contentType = "text/plain; charset=utf-8";
    answer.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + name + "\"");
    return answer;
}

PlainAnswer Ports()
{
    json rows = json::array();
    for (const ConsolePortMap& m : ListConsolePortMaps()) {
        json row = {{"port", m.port}, {"scope", m.scope}};
        if (m.problem.empty())
            row["address"] = m.address;
        else
            row["problem"] = m.problem;
        rows.push_back(row);
    }
    return Json(200, json{{"mappings", rows}});
}

int PortParameter(const PlainRequest& req)
{
    const std::string& text = req.params[0];
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(text);
}

PlainAnswer MapPort(const PlainRequest& req)
{
    const auto address = req.body.find("address");
    if (address == req.body.end() || !address->is_string())
        return Error(400, "bad_document", "address: HOST:PORT");
    std::string why;
    if (!MapConsolePort(PortParameter(req), address->get<std::string>(), why))
        return Error(400, "bad_document", "address: " + why);
    return Ports();
}

PlainAnswer UnmapPort(const PlainRequest& req)
{
    std::string why;
    if (!UnmapConsolePort(PortParameter(req), why)) return Error(400, "bad_request", why);
    return Ports();
}

PlainAnswer Tape(const ConsoleHost& host, const PlainRequest& req)
{
    const std::string& id = req.params[0];
    ConsoleRegister configured;
    if (!Configured(host, id, configured)) return UnknownRegister(id);
    if (configured.tape.empty())
        return Error(404, "no_tape", "the configuration names no tape file for '" + id + "'");
    std::vector<std::string> lines;
    if (!ReadTape(configured.tape, kTapeLines, lines))
        return Error(500, "tape_unreadable", "the tape file cannot be read");
    return Json(200, json{{"width", kTapeWidth}, {"lines", lines}});
}

// Tells whether a request is for one of the page's own files, and has to agree with the paths
// AddConsoleRoutes registers. The page is served as "/" only, so "/index.html" gives false
// although it is in the table. Paths are compared exactly.
bool IsConsoleAsset(const std::string& method, const std::string& path)
{
    // HEAD counts as well, since httplib answers it through the GET handlers.
    if (method != "GET" && method != "HEAD") return false;
    if (path == "/") return true;
    for (const ConsoleAsset* a = ConsoleAssetsBegin(); a != ConsoleAssetsEnd(); ++a)
        if (path == a->path && path != "/index.html") return true;
    return false;
}

// The page's own origin: a browser names it on the page's POST and PUT
// requests. Only the address the hub listens on counts (never whatever
// the Host header says), so a page of another name that a DNS answer has
// pointed at this address is still refused.
bool IsOwnOrigin(const ConsoleHost& host, const std::string& origin, const std::string& hostHeader)
{
    // The Host header only tells which of the listening address's names
    // the browser used; the name must be that address (or localhost for a
    // loopback one).
    const std::string listen = host.ListenHost();
    const std::size_t colon = hostHeader.rfind(':');
    const std::string name = colon == std::string::npos ? hostHeader : hostHeader.substr(0, colon);
    const bool ours =
        name == listen || (IsLoopbackHost(listen) && (name == "localhost" || name == "127.0.0.1"));
    return ours && origin == "http://" + hostHeader;
}

PlainRoute Route(const char* method, std::string path,
                 std::function<PlainAnswer(const PlainRequest&)> handler, bool readsBody = false,
                 bool namesRegister = false)
{
    return PlainRoute{method, std::move(path), readsBody, namesRegister, std::move(handler)};
}

} // namespace

RouteExtension ConsoleExtension(ConsoleHost& host)
{
    RouteExtension extension;
    std::vector<PlainRoute>& routes = extension.routes;
    for (const ConsoleAsset* a = ConsoleAssetsBegin(); a != ConsoleAssetsEnd(); ++a) {
        const std::string path = a->path;
        routes.push_back(Route("GET", path == "/index.html" ? "/" : path, [a](const PlainRequest&) {
            PlainAnswer answer;
            answer.body.assign(reinterpret_cast<const char*>(a->data), a->size);
            answer.contentType = a->contentType;
            answer.headers = {
                {"Cache-Control", "no-cache"},
                {"X-Content-Type-Options", "nosniff"},
                // The page runs its own files only and is framed by nobody.
                {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
                // The same for browsers that do not know frame-ancestors.
                {"X-Frame-Options", "DENY"}};
            return answer;
        }));
    }
    using Req = const PlainRequest&;
    ConsoleHost* h = &host;
    routes.push_back(Route("GET", "/errors", [](Req) { return Errors(); }));
    routes.push_back(Route(
        "POST", "/find", [h](Req req) { return StartFind(*h, req); }, true));
    routes.push_back(Route("GET", "/find/{job}", [](Req req) { return FindProgressOf(req); }));
    routes.push_back(Route(
        "POST", "/registers", [h](Req req) { return AddRegister(*h, req); }, true));
    routes.push_back(Route(
        "GET", "/registers/{id}/details", [h](Req req) { return Details(*h, req); }, false, true));
    routes.push_back(Route(
        "GET", "/registers/{id}/tape", [h](Req req) { return Tape(*h, req); }, false, true));
    routes.push_back(Route("GET", "/log", [](Req req) { return Log(req); }));
    routes.push_back(Route(
        "PUT", "/log", [h](Req req) { return SwitchLog(*h, req); }, true));
    routes.push_back(Route("GET", "/log/today", [](Req) { return DownloadLog(); }));
    routes.push_back(Route("GET", "/ports", [](Req) { return Ports(); }));
    routes.push_back(Route(
        "PUT", "/ports/{port}", [](Req req) { return MapPort(req); }, true));
    routes.push_back(Route("DELETE", "/ports/{port}", [](Req req) { return UnmapPort(req); }));
    extension.isPublic = &IsConsoleAsset;
    extension.isOwnOrigin = [h](const std::string& origin, const std::string& hostHeader) {
        return IsOwnOrigin(*h, origin, hostHeader);
    };
    return extension;
}

} // namespace TavroHub

// The routes of the technician's console: the page and its files, and the
// calls only the page needs (find, adding a register, the register's
// details, the exchange log, port mappings, the error guide, the
// simulator's tape).

#include <windows.h>

#include <httplib.h>

#include <memory>
#include <mutex>

#include "CodePageText.h"
#include "ConsoleAssets.h"
#include "ConsoleConfig.h"
#include "ConsoleLog.h"
#include "ConsolePortMaps.h"
#include "ConsoleTape.h"
#include "ErrorMessages.h"
#include "FindJob.h"
#include "HubServer.h"
#include "TavroError.h"
#include "VudadazaTlb.h"

namespace TavroHub {

namespace {

constexpr std::size_t kLogLines = 200;
constexpr std::size_t kTapeLines = 400;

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
    std::mutex lock;
    std::unique_ptr<FindJob> job;
    int count = 0;
};

FindState& Find()
{
    static FindState state;
    return state;
}

void StartFind(HubContext& hub, const httplib::Request& req, httplib::Response& res)
{
    json body;
    if (!ReadJsonBody(hub, req, res, body)) return;
    std::vector<std::string> args;
    // The ports are always named: a search opens every port it tries, and
    // one that nobody asked for may be another program's.
    const auto ports = body.find("ports");
    if (ports == body.end() || !ports->is_string())
        return SendError(res, 400, "bad_document",
                         "ports: the ports to try, FROM-TO, say \"1-16\"");
    args.insert(args.end(), {"--ports", ports->get<std::string>()});
    if (const auto bauds = body.find("bauds"); bauds != body.end()) {
        std::string list;
        if (!bauds->is_array() || bauds->empty())
            return SendError(res, 400, "bad_document", "bauds: a list of speeds");
        for (const json& b : *bauds) {
            if (!b.is_number_unsigned())
                return SendError(res, 400, "bad_document", "bauds: a list of speeds");
            list += (list.empty() ? "" : ",") + std::to_string(b.get<unsigned>());
        }
        args.insert(args.end(), {"--baud", list});
    }
    // tavro-cli find's own parser, so both take the same ports and speeds.
    const TavroCli::FindParse parse = TavroCli::ParseFindOptions(args);
    if (!parse.options) return SendError(res, 400, "bad_document", parse.error);

    std::set<int> busy;
    for (const ConsoleRegister& r : ConfiguredRegisters(hub)) busy.insert(static_cast<int>(r.port));
    FindState& find = Find();
    const std::lock_guard<std::mutex> guard(find.lock);
    if (find.job && !find.job->Done())
        return SendError(res, 409, "find_running", "a search is already running");
    const std::string id = std::to_string(++find.count);
    find.job = std::make_unique<FindJob>(id, *parse.options, busy);
    SendJson(res, 202, json{{"job", id}});
}

void FindProgressOf(const httplib::Request& req, httplib::Response& res)
{
    FindProgress p;
    {
        FindState& find = Find();
        const std::lock_guard<std::mutex> guard(find.lock);
        if (!find.job || find.job->Progress().id != req.matches[1].str())
            return SendError(res, 404, "unknown_search", "no search " + req.matches[1].str());
        p = find.job->Progress();
    }
    json found = json::array();
    for (const FoundRegister& f : p.found) found.push_back(FoundJson(f));
    SendJson(res, 200,
             json{{"job", p.id},
                  {"done", p.done},
                  {"tried", p.tried},
                  {"total", p.total},
                  {"port", p.port},
                  {"baud", p.baud},
                  {"found", found},
                  {"skipped", p.skipped}});
}

void AddRegister(HubContext& hub, const httplib::Request& req, httplib::Response& res)
{
    json body;
    if (!ReadJsonBody(hub, req, res, body)) return;
    const auto id = body.find("id");
    const auto port = body.find("port");
    const auto baud = body.find("baud");
    if (id == body.end() || !id->is_string())
        return SendError(res, 400, "bad_document", "id: the register's name");
    if (port == body.end() || !port->is_number_integer())
        return SendError(res, 400, "bad_document", "port: a COM number 1..255");
    if (baud == body.end() || !baud->is_number_integer())
        return SendError(res, 400, "bad_document", "baud: the line speed");
    int status = 400;
    std::string code, why;
    if (!AddConfiguredRegister(hub, id->get<std::string>(), port->get<long>(), baud->get<long>(),
                               status, code, why))
        return SendError(res, status, code, why);
    SendJson(res, 201, json{{"id", *id}, {"port", *port}, {"baud", *baud}});
}

// What the page shows of a register beyond its state: the status answer's
// texts and flags, and the cash sum.
void Details(HubContext& hub, const httplib::Request& req, httplib::Response& res)
{
    RegisterWorker* worker = RegisterOf(hub, req, res);
    if (!worker) return;
    json answer;
    int status = 200;
    worker->Run([&](RegisterSession& session) {
        PrinterFailure failure;
        TFiscalPrinterImpl::Status record;
        long cash = 0;
        long flags = 0;
        // The status answer is read whatever bits it carries (out of paper
        // is what the page must show then, not a failure).
        if (!session.Ensure(failure) || !session.printer.ReadStatus(false, record)) {
            if (session.Connected()) failure = session.Failure();
            answer = ErrorBody("register_not_answering", "the register does not answer",
                               failure.code, failure.message);
            status = 503;
            return;
        }
        session.printer.get_Status(&flags);
        // The object keeps the texts in Windows-1251, whatever the system's
        // code page.
        answer = json{{"serial_number", Tavro::CodePageUtf8(record.serialNumber, 1251)},
                      {"fiscal_number", Tavro::CodePageUtf8(record.fiscalNumber, 1251)},
                      {"firmware", Tavro::CodePageUtf8(record.firmwareVersion, 1251)},
                      {"protocol_level", record.protocolLevel},
                      {"fiscal_mode", record.fiscalMode},
                      {"receipt_open", record.receiptOpen},
                      {"out_of_paper", (flags & sfTavroOutOfPaper) != 0},
                      {"session_over_24h", (flags & sfTavroSessionToLong) != 0},
                      {"baud", worker->Settings().baud}};
        if (session.printer.get_CashSum(&cash) == S_OK) answer["cash_sum"] = cash;
    });
    SendJson(res, status, answer);
}

void Errors(httplib::Response& res)
{
    // The message from the object's own table, as ErrorMessage gives it;
    // the meaning and advice from the guide, compiled in.
    json rows = json::array();
    for (const ConsoleErrorAdvice* a = ConsoleAdviceBegin(); a != ConsoleAdviceEnd(); ++a)
        rows.push_back({{"code", a->code},
                        {"name", a->name},
                        {"message", WideUtf8(Tavro::TavroErrorMessage(a->code))},
                        {"meaning", a->meaning},
                        {"advice", a->advice}});
    SendJson(res, 200, json{{"errors", rows}});
}

json LogStateJson()
{
    const ConsoleLogState state = ReadConsoleLogState();
    return json{{"enabled", state.enabled}, {"folder", state.folder}, {"source", state.source}};
}

void Log(const httplib::Request& req, httplib::Response& res)
{
    std::size_t count = kLogLines;
    if (req.has_param("lines")) {
        const std::string text = req.get_param_value("lines");
        if (text.empty() || text.size() > 3 ||
            text.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(text) > kLogLines)
            return SendError(res, 400, "bad_request", "lines: 0..200");
        count = std::stoul(text);
    }
    json answer = LogStateJson();
    answer["lines"] = LastLogLines(count);
    SendJson(res, 200, answer);
}

void SwitchLog(HubContext& hub, const httplib::Request& req, httplib::Response& res)
{
    json body;
    if (!ReadJsonBody(hub, req, res, body)) return;
    const auto enabled = body.find("enabled");
    if (enabled == body.end() || !enabled->is_boolean())
        return SendError(res, 400, "bad_document", "enabled: true or false");
    std::string why;
    if (!SwitchConsoleLog(enabled->get<bool>(), why)) return SendError(res, 500, "log_switch", why);
    // The driver reads the switch when it opens its port: each register is
    // opened again on its own thread, between two requests (the hub leaves
    // no receipt open between requests, so nothing is cancelled).
    for (const ConsoleRegister& r : ConfiguredRegisters(hub))
        if (RegisterWorker* worker = hub.Worker(r.id))
            worker->Run([](RegisterSession& session) {
                PrinterFailure failure;
                session.MarkSuspect();
                session.Ensure(failure);
            });
    SendJson(res, 200, LogStateJson());
}

void DownloadLog(httplib::Response& res)
{
    std::string name;
    std::string text = TodaysLog(name);
    res.status = 200;
    res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    res.set_content(std::move(text), "text/plain; charset=utf-8");
}

void Ports(httplib::Response& res)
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
    SendJson(res, 200, json{{"mappings", rows}});
}

int PortParameter(const httplib::Request& req)
{
    const std::string text = req.matches[1].str();
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(text);
}

void MapPort(HubContext& hub, const httplib::Request& req, httplib::Response& res)
{
    json body;
    if (!ReadJsonBody(hub, req, res, body)) return;
    const auto address = body.find("address");
    if (address == body.end() || !address->is_string())
        return SendError(res, 400, "bad_document", "address: HOST:PORT");
    std::string why;
    if (!MapConsolePort(PortParameter(req), address->get<std::string>(), why))
        return SendError(res, 400, "bad_document", "address: " + why);
    Ports(res);
}

void UnmapPort(const httplib::Request& req, httplib::Response& res)
{
    std::string why;
    if (!UnmapConsolePort(PortParameter(req), why)) return SendError(res, 400, "bad_request", why);
    Ports(res);
}

void Tape(HubContext& hub, const httplib::Request& req, httplib::Response& res)
{
    const std::string id = req.matches[1].str();
    if (!hub.Worker(id))
        return SendError(res, 404, "unknown_register", "no register '" + id + "' is configured");
    const std::string path = TapeOf(hub, id);
    if (path.empty())
        return SendError(res, 404, "no_tape",
                         "the configuration names no tape file for '" + id + "'");
    std::vector<std::string> lines;
    if (!ReadTape(path, kTapeLines, lines))
        return SendError(res, 500, "tape_unreadable", "the tape file cannot be read");
    SendJson(res, 200, json{{"width", kTapeWidth}, {"lines", lines}});
}

} // namespace

bool IsConsoleAsset(const std::string& method, const std::string& path)
{
    if (method != "GET" && method != "HEAD") return false;
    if (path == "/") return true;
    for (const ConsoleAsset* a = ConsoleAssetsBegin(); a != ConsoleAssetsEnd(); ++a)
        if (path == a->path && path != "/index.html") return true;
    return false;
}

void AddConsoleRoutes(HubRouter& router, HubContext& hub)
{
    for (const ConsoleAsset* a = ConsoleAssetsBegin(); a != ConsoleAssetsEnd(); ++a) {
        const std::string path = a->path;
        router.Get(path == "/index.html" ? "/" : path, [a](const httplib::Request&,
                                                           httplib::Response& res) {
            res.status = 200;
            res.set_content(reinterpret_cast<const char*>(a->data), a->size, a->contentType);
            res.set_header("Cache-Control", "no-cache");
            res.set_header("X-Content-Type-Options", "nosniff");
            // The page runs its own files only and is framed by nobody.
            res.set_header("Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'");
            // The same for browsers that do not know frame-ancestors.
            res.set_header("X-Frame-Options", "DENY");
        });
    }
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    router.Get("/errors", [](Req, Res res) { Errors(res); });
    router.Post("/find", [&hub](Req req, Res res) { StartFind(hub, req, res); });
    router.Get("/find/{job}", [](Req req, Res res) { FindProgressOf(req, res); });
    router.Post("/registers", [&hub](Req req, Res res) { AddRegister(hub, req, res); });
    router.Get("/registers/{id}/details", [&hub](Req req, Res res) { Details(hub, req, res); });
    router.Get("/registers/{id}/tape", [&hub](Req req, Res res) { Tape(hub, req, res); });
    router.Get("/log", [](Req req, Res res) { Log(req, res); });
    router.Put("/log", [&hub](Req req, Res res) { SwitchLog(hub, req, res); });
    router.Get("/log/today", [](Req, Res res) { DownloadLog(res); });
    router.Get("/ports", [](Req, Res res) { Ports(res); });
    router.Put("/ports/{port}", [&hub](Req req, Res res) { MapPort(hub, req, res); });
    router.Delete("/ports/{port}", [](Req req, Res res) { UnmapPort(req, res); });
}

} // namespace TavroHub

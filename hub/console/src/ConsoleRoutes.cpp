#include "ConsoleRoutes.h"

#include <windows.h>

#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "ConsoleAssets.h"
#include "ConsoleLog.h"
#include "ConsolePortMaps.h"
#include "ConsoleTape.h"
#include "ErrorMessages.h"
#include "FindJob.h"

namespace TavroHub {

using nlohmann::json;

namespace {

constexpr std::size_t kLogLines = 200;
constexpr std::size_t kTapeLines = 400;

std::string WideToUtf8(const wchar_t* wide)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string out(static_cast<std::size_t>(bytes - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &out[0], bytes, nullptr, nullptr);
    return out;
}

void Reply(httplib::Response& res, const json& body, int status = 200)
{
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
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

// A JSON object body, or an answer 400 and nothing.
std::optional<json> ObjectBody(const httplib::Request& req, httplib::Response& res,
                               const ConsoleHub& hub)
{
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        hub.fail(res, 400, "bad_request", "the body is not a JSON object");
        return std::nullopt;
    }
    return body;
}

} // namespace

class ConsoleRoutes {
public:
    explicit ConsoleRoutes(ConsoleHub hub) : hub_(std::move(hub)) {}
    void Register(httplib::Server& server);

private:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // Every route but the page's files needs the token.
    httplib::Server::Handler Guarded(Handler handler)
    {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            if (hub_.authorize(req, res)) handler(req, res);
        };
    }

    void Errors(httplib::Response& res);
    void StartFind(const httplib::Request& req, httplib::Response& res);
    void FindState(const httplib::Request& req, httplib::Response& res);
    void AddRegister(const httplib::Request& req, httplib::Response& res);
    void Log(const httplib::Request& req, httplib::Response& res);
    void SwitchLog(const httplib::Request& req, httplib::Response& res);
    void DownloadLog(httplib::Response& res);
    void Ports(httplib::Response& res);
    void MapPort(const httplib::Request& req, httplib::Response& res);
    void UnmapPort(const httplib::Request& req, httplib::Response& res);
    void Tape(const httplib::Request& req, httplib::Response& res);

    ConsoleHub hub_;
    std::mutex findLock_;
    std::unique_ptr<FindJob> find_;
    int findCount_ = 0;
};

void ConsoleRoutes::Register(httplib::Server& server)
{
    for (const ConsoleAsset* a = ConsoleAssetsBegin(); a != ConsoleAssetsEnd(); ++a) {
        const std::string path = a->path;
        const auto serve = [a](const httplib::Request&, httplib::Response& res) {
            res.set_content(reinterpret_cast<const char*>(a->data), a->size, a->contentType);
            // The page carries no secret; the token is typed into it.
            res.set_header("Cache-Control", "no-cache");
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_header("Content-Security-Policy",
                           "default-src 'self'; img-src 'self' blob:; frame-ancestors 'none'");
        };
        server.Get(path == "/index.html" ? "/" : path, serve);
    }
    server.Get("/errors", Guarded([this](const httplib::Request&, httplib::Response& res) { Errors(res); }));
    server.Post("/find", Guarded([this](const httplib::Request& q, httplib::Response& s) { StartFind(q, s); }));
    server.Get(R"(/find/([^/]+))",
               Guarded([this](const httplib::Request& q, httplib::Response& s) { FindState(q, s); }));
    server.Post("/registers",
                Guarded([this](const httplib::Request& q, httplib::Response& s) { AddRegister(q, s); }));
    server.Get("/log", Guarded([this](const httplib::Request& q, httplib::Response& s) { Log(q, s); }));
    server.Put("/log", Guarded([this](const httplib::Request& q, httplib::Response& s) { SwitchLog(q, s); }));
    server.Get("/log/today",
               Guarded([this](const httplib::Request&, httplib::Response& s) { DownloadLog(s); }));
    server.Get("/ports", Guarded([this](const httplib::Request&, httplib::Response& s) { Ports(s); }));
    server.Put(R"(/ports/(\d{1,3}))",
               Guarded([this](const httplib::Request& q, httplib::Response& s) { MapPort(q, s); }));
    server.Delete(R"(/ports/(\d{1,3}))",
                  Guarded([this](const httplib::Request& q, httplib::Response& s) { UnmapPort(q, s); }));
    server.Get(R"(/registers/([^/]+)/tape)",
               Guarded([this](const httplib::Request& q, httplib::Response& s) { Tape(q, s); }));
}

void ConsoleRoutes::Errors(httplib::Response& res)
{
    // The message is the object's own table, as ErrorMessage gives it; the
    // meaning and advice the guide's, compiled in.
    json rows = json::array();
    for (const ConsoleErrorAdvice* a = ConsoleAdviceBegin(); a != ConsoleAdviceEnd(); ++a)
        rows.push_back({{"code", a->code},
                        {"name", a->name},
                        {"message", WideToUtf8(Tavro::TavroErrorMessage(a->code))},
                        {"meaning", a->meaning},
                        {"advice", a->advice}});
    Reply(res, {{"errors", rows}});
}

void ConsoleRoutes::StartFind(const httplib::Request& req, httplib::Response& res)
{
    const auto body = ObjectBody(req, res, hub_);
    if (!body) return;
    std::vector<std::string> args;
    const auto ports = body->find("ports");
    if (ports != body->end()) {
        if (!ports->is_string()) return hub_.fail(res, 400, "bad_request", "ports: a text FROM-TO");
        args.insert(args.end(), {"--ports", ports->get<std::string>()});
    }
    const auto bauds = body->find("bauds");
    if (bauds != body->end()) {
        std::string list;
        if (!bauds->is_array() || bauds->empty())
            return hub_.fail(res, 400, "bad_request", "bauds: a list of speeds");
        for (const json& b : *bauds) {
            if (!b.is_number_unsigned())
                return hub_.fail(res, 400, "bad_request", "bauds: a list of speeds");
            list += (list.empty() ? "" : ",") + std::to_string(b.get<unsigned>());
        }
        args.insert(args.end(), {"--baud", list});
    }
    const TavroCli::FindParse parse = TavroCli::ParseFindOptions(args);
    if (!parse.options) return hub_.fail(res, 400, "bad_request", parse.error);

    const std::lock_guard<std::mutex> guard(findLock_);
    if (find_ && !find_->Done())
        return hub_.fail(res, 409, "find_running", "a search is already running");
    const std::string id = std::to_string(++findCount_);
    find_.reset(); // waits for nothing: the last one is done
    find_ = std::make_unique<FindJob>(id, *parse.options, hub_.configuredPorts());
    Reply(res, {{"job", id}}, 202);
}

void ConsoleRoutes::FindState(const httplib::Request& req, httplib::Response& res)
{
    FindProgress p;
    {
        const std::lock_guard<std::mutex> guard(findLock_);
        if (!find_ || find_->Progress().id != req.matches[1].str())
            return hub_.fail(res, 404, "not_found", "no such search");
        p = find_->Progress();
    }
    json found = json::array();
    for (const FoundRegister& f : p.found) found.push_back(FoundJson(f));
    Reply(res, {{"job", p.id},
                {"done", p.done},
                {"tried", p.tried},
                {"total", p.total},
                {"port", p.port},
                {"baud", p.baud},
                {"found", found},
                {"skipped", p.skipped}});
}

void ConsoleRoutes::AddRegister(const httplib::Request& req, httplib::Response& res)
{
    const auto body = ObjectBody(req, res, hub_);
    if (!body) return;
    const json& b = *body;
    if (!b.contains("id") || !b["id"].is_string())
        return hub_.fail(res, 400, "bad_request", "id: the register's name, a text");
    if (!b.contains("port") || !b["port"].is_number_unsigned())
        return hub_.fail(res, 400, "bad_request", "port: a COM number 1..255");
    if (!b.contains("baud") || !b["baud"].is_number_unsigned())
        return hub_.fail(res, 400, "bad_request", "baud: 9600, 19200 or 38400");
    int status = 400;
    std::string why;
    if (!hub_.addRegister(b["id"].get<std::string>(), b["port"].get<int>(),
                          b["baud"].get<unsigned>(), status, why))
        return hub_.fail(res, status, status == 409 ? "conflict" : "bad_request", why);
    Reply(res, {{"id", b["id"]}, {"port", b["port"]}, {"baud", b["baud"]}}, 201);
}

void ConsoleRoutes::Log(const httplib::Request& req, httplib::Response& res)
{
    std::size_t count = kLogLines;
    if (req.has_param("lines")) {
        const std::string text = req.get_param_value("lines");
        if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(text) > kLogLines)
            return hub_.fail(res, 400, "bad_request", "lines: 0..200");
        count = std::stoul(text);
    }
    const ConsoleLogState state = ReadConsoleLogState();
    Reply(res, {{"enabled", state.enabled},
                {"folder", state.folder},
                {"source", state.source},
                {"lines", LastLogLines(count)}});
}

void ConsoleRoutes::SwitchLog(const httplib::Request& req, httplib::Response& res)
{
    const auto body = ObjectBody(req, res, hub_);
    if (!body) return;
    if (!body->contains("enabled") || !(*body)["enabled"].is_boolean())
        return hub_.fail(res, 400, "bad_request", "enabled: true or false");
    std::string why;
    if (!SwitchConsoleLog((*body)["enabled"].get<bool>(), why))
        return hub_.fail(res, 500, "log_switch", why);
    const ConsoleLogState state = ReadConsoleLogState();
    Reply(res, {{"enabled", state.enabled}, {"folder", state.folder}, {"source", state.source}});
}

void ConsoleRoutes::DownloadLog(httplib::Response& res)
{
    std::string name;
    std::string text = TodaysLog(name);
    res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    res.set_content(std::move(text), "text/plain; charset=utf-8");
}

void ConsoleRoutes::Ports(httplib::Response& res)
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
    Reply(res, {{"mappings", rows}});
}

void ConsoleRoutes::MapPort(const httplib::Request& req, httplib::Response& res)
{
    const auto body = ObjectBody(req, res, hub_);
    if (!body) return;
    if (!body->contains("address") || !(*body)["address"].is_string())
        return hub_.fail(res, 400, "bad_request", "address: HOST:PORT");
    std::string why;
    const int port = std::stoi(req.matches[1].str());
    if (!MapConsolePort(port, (*body)["address"].get<std::string>(), why))
        return hub_.fail(res, 400, "bad_request", "address: " + why);
    Ports(res);
}

void ConsoleRoutes::UnmapPort(const httplib::Request& req, httplib::Response& res)
{
    std::string why;
    if (!UnmapConsolePort(std::stoi(req.matches[1].str()), why))
        return hub_.fail(res, 400, "bad_request", why);
    Ports(res);
}

void ConsoleRoutes::Tape(const httplib::Request& req, httplib::Response& res)
{
    const std::optional<std::string> path = hub_.tapePath(req.matches[1].str());
    if (!path) return hub_.fail(res, 404, "unknown_register", "no register of that name");
    if (path->empty()) return hub_.fail(res, 404, "no_tape", "this register has no tape file");
    std::vector<std::string> lines;
    if (!ReadTape(*path, kTapeLines, lines))
        return hub_.fail(res, 500, "tape_unreadable", "the tape file cannot be read");
    Reply(res, {{"width", kTapeWidth}, {"lines", lines}});
}

std::shared_ptr<ConsoleRoutes> RegisterConsoleRoutes(httplib::Server& server, ConsoleHub hub)
{
    auto routes = std::make_shared<ConsoleRoutes>(std::move(hub));
    routes->Register(server);
    return routes;
}

} // namespace TavroHub

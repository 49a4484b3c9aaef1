/*
 * Turns the configuration text into a HubConfig, stopping at the first value that breaks a rule.
 * LoadHubConfig reads the file and hands its text to ParseHubConfig, which takes the keys in a
 * fixed order and passes a Checker to the helpers; they record their fault through it and return
 * false. Optional keys that are absent keep the defaults already in the config. Fields are filled
 * as they pass, so a false leaves the config partly filled. Callers need a fresh one, since
 * origins are appended and registers are checked against those already there.
 */
#include "HubConfig.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace TavroHub {

namespace {

using nlohmann::json;

// Every check names the key it is about; the first fault wins.
struct Checker {
    // Refers to the caller's string, so a fault recorded here is what the caller of ParseHubConfig
    // reads.
    std::string& error;

    // Returns false in every case, so that a check can record its fault and fail in one return
    // statement.
    bool Fail(const std::string& key, const std::string& why)
    {
        error = key + ": " + why;
        return false;
    }

    // An absent optional key returns true and leaves `out` alone, which is how defaults survive.
    bool String(const json& doc, const char* key, std::string& out, bool required)
    {
        auto it = doc.find(key);
        if (it == doc.end()) return required ? Fail(key, "is missing") : true;
        if (!it->is_string()) return Fail(key, "must be a string");
        out = it->get<std::string>();
        return true;
    }

    // `key` is looked up in `doc`, while `name` is the full path shown in the fault, such as
    // registers.front.baud.
    bool Integer(const json& doc, const std::string& name, const char* key, long min, long max,
                 long& out, bool required)
    {
        auto it = doc.find(key);
        if (it == doc.end()) return required ? Fail(name, "is missing") : true;
        if (!it->is_number_integer()) return Fail(name, "must be an integer");
        const long long value = it->get<long long>();
        // Compared as long long, before the cast: where long has 32 bits, 4294967396 would turn
        // into 100 and pass as a read_timeout_ms.
        if (value < min || value > max)
            return Fail(name, "must be " + std::to_string(min) + ".." + std::to_string(max));
        out = static_cast<long>(value);
        return true;
    }
};

bool ParseListen(const std::string& listen, HubConfig& config, Checker& check)
{
    // The last colon splits, so "::1:8760" gives the host "::1" and the port 8760. A colon at
    // either end would leave the host or the port empty.
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == listen.size())
        return check.Fail("listen", "must be HOST:PORT, e.g. 127.0.0.1:8760");
    const std::string port = listen.substr(colon + 1);
    // Digits only and at most five of them, so stol below cannot throw: 99999 still fits and is
    // then refused by the range.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return check.Fail("listen", "port must be a number 0..65535");
    const long number = std::stol(port);
    // Port 0 lets the system pick one (the hub says which): for tests.
    if (number > 65535) return check.Fail("listen", "port must be 0..65535");
    config.host = listen.substr(0, colon);
    config.port = static_cast<int>(number);
    return true;
}

// "COM7" as the number 7 (any case, no leading zero).
bool ComNumber(const std::string& text, long& number)
{
    // Lengths 4 to 6 cover COM1 to COM999, so stol gets one to three digits. COM300 still counts
    // as a COM number, which lets ParsePort refuse it by range rather than try it as a line's
    // name.
    if (text.size() < 4 || text.size() > 6) return false;
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (up(text[0]) != 'C' || up(text[1]) != 'O' || up(text[2]) != 'M' || text[3] == '0' ||
        text.find_first_not_of("0123456789", 3) != std::string::npos)
        return false;
    number = std::stol(text.substr(3));
    return true;
}

// A number 1..255, "COMn", or (where the platform has them) a line's name.
bool ParsePort(const json& doc, const std::string& name, RegisterSettings& settings, Checker& check)
{
    auto it = doc.find("port");
    // A missing port takes this branch too, and Integer reports it as missing.
    if (it == doc.end() || !it->is_string())
        return check.Integer(doc, name, "port", 1, 255, settings.port, true);
    const std::string text = it->get<std::string>();
    long number = 0;
    if (ComNumber(text, number)) {
        if (number > 255) return check.Fail(name, "must be COM1..COM255");
        settings.port = number;
        return true;
    }
    std::string why;
    if (!CheckRegisterLine(text, why)) return check.Fail(name, why);
    // `port` keeps its 0 here; PortText tells the two kinds apart by whether `line` is empty.
    settings.line = text;
    return true;
}

} // namespace

std::string PortText(const RegisterSettings& settings)
{
    return settings.line.empty() ? "COM" + std::to_string(settings.port) : settings.line;
}

bool IsLoopbackHost(const std::string& host)
{
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool ParseHubConfig(const std::string& text, HubConfig& config, std::string& error)
{
    Checker check{error};
    json doc;
    try {
        // Comments are allowed: the installed example explains each key.
        doc = json::parse(text, nullptr, true, true);
    } catch (const json::parse_error& e) {
        return check.Fail("(file)", std::string("is not JSON: ") + e.what());
    }
    if (!doc.is_object()) return check.Fail("(file)", "must be a JSON object");

    // The default goes through ParseListen like a written value, so host and port are set the same
    // way in both cases.
    std::string listen = "127.0.0.1:8760";
    if (!check.String(doc, "listen", listen, false) || !ParseListen(listen, config, check))
        return false;
    if (!check.String(doc, "token", config.token, false)) return false;
    if (!check.String(doc, "journal", config.journal, true)) return false;
    if (config.journal.empty()) return check.Fail("journal", "must name a folder");
    if (!check.String(doc, "request_log", config.requestLog, false)) return false;
    // Anyone who can reach a non-loopback address could print receipts;
    // on loopback any web page in the till's browser could.
    if (config.token.empty())
        return check.Fail("token", IsLoopbackHost(config.host)
                                       ? "is required: every request must carry it; set a long "
                                         "random secret in the configuration"
                                       : "is required when listen is not a loopback address");
    if (!config.token.empty() && config.token.size() < 16)
        return check.Fail("token", "must be at least 16 characters");
    // A header's value loses its outer blanks on the way, and cannot carry
    // control characters: such a token could never be matched.
    if (config.token.find_first_not_of(" \t") == std::string::npos)
        return check.Fail("token", "must not be blank");
    // front and back need a token that is not empty, which the checks above have ensured.
    if (config.token.front() == ' ' || config.token.back() == ' ' || config.token.front() == '\t' ||
        config.token.back() == '\t')
        return check.Fail("token", "must not begin or end with a space");
    for (char c : config.token) {
        // Without the cast a UTF-8 byte such as 0xC3 is negative where char is signed, and would
        // be refused as below 0x20.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return check.Fail("token", "must not contain control characters");
    }

    // Integer writes a long, so each limit is copied out, checked and cast back; an absent key
    // brings the default through unchanged.
    long limit = static_cast<long>(config.maxBodyBytes);
    if (!check.Integer(doc, "max_body_bytes", "max_body_bytes", 256, 16 * 1024 * 1024, limit,
                       false))
        return false;
    config.maxBodyBytes = static_cast<std::size_t>(limit);
    long keep = config.journalKeepDays;
    if (!check.Integer(doc, "journal_keep_days", "journal_keep_days", 1, 3650, keep, false))
        return false;
    config.journalKeepDays = static_cast<int>(keep);
    long depth = config.maxJsonDepth;
    if (!check.Integer(doc, "max_json_depth", "max_json_depth", 4, 64, depth, false)) return false;
    config.maxJsonDepth = static_cast<int>(depth);
    long timeout = config.readTimeoutMs;
    if (!check.Integer(doc, "read_timeout_ms", "read_timeout_ms", 100, 600000, timeout, false))
        return false;
    config.readTimeoutMs = static_cast<int>(timeout);
    long connections = config.maxConnectionsPerAddress;
    if (!check.Integer(doc, "max_connections_per_address", "max_connections_per_address", 1, 1024,
                       connections, false))
        return false;
    config.maxConnectionsPerAddress = static_cast<int>(connections);

    if (auto it = doc.find("allowed_origins"); it != doc.end()) {
        if (!it->is_array()) return check.Fail("allowed_origins", "must be an array of strings");
        for (const json& origin : *it) {
            if (!origin.is_string() || origin.get<std::string>().empty())
                return check.Fail("allowed_origins", "must be an array of strings");
            config.allowedOrigins.push_back(origin.get<std::string>());
        }
    }

    auto registers = doc.find("registers");
    if (registers == doc.end()) return check.Fail("registers", "is missing");
    if (!registers->is_object() || registers->empty())
        return check.Fail("registers", "must be an object with at least one register");
    for (auto it = registers->begin(); it != registers->end(); ++it) {
        const std::string name = "registers." + it.key();
        const std::string& id = it.key();
        if (id.empty() || id.size() > 32 ||
            id.find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") !=
                std::string::npos)
            return check.Fail(name, "id must be 1..32 letters, digits, '_' or '-'");
        if (!it->is_object()) return check.Fail(name, "must be an object {port, baud}");
        RegisterSettings settings;
        if (!ParsePort(*it, name + ".port", settings, check)) return false;
        if (!check.Integer(*it, name + ".baud", "baud", 1200, 115200, settings.baud, false))
            return false;
        if (auto tape = it->find("tape"); tape != it->end()) {
            if (!tape->is_string()) return check.Fail(name + ".tape", "must be a string");
            settings.tape = tape->get<std::string>();
        }
        // Port and line are compared together: named lines share port 0 and differ in `line`,
        // while "COM7" and the number 7 both give port 7 with no line and clash. The register is
        // stored only after this loop, or it would match itself.
        for (const auto& other : config.registers) {
            if (other.second.port == settings.port && other.second.line == settings.line)
                return check.Fail(name + ".port", "is already used by registers." + other.first);
        }
        config.registers[id] = settings;
    }
    return true;
}

bool LoadHubConfig(const std::string& path, HubConfig& config, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "--config: cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    config.path = path;
    return ParseHubConfig(text.str(), config, error);
}

} // namespace TavroHub

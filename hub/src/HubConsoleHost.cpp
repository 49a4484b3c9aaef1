/*
 * Lists the hub's registers, adds one while the hub runs, and runs jobs on them for the console.
 * An addition is checked against the running registers, merged into the configuration file's text,
 * judged by the hub's own parser and written to disk, and only then enters the running hub. That
 * last step holds registersLock exclusively, while g_adding keeps one whole addition from
 * overlapping another.
 */
#include "HubConsoleHost.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "DurableFiles.h"

namespace TavroHub {

namespace {

// One addition at a time: each rewrites the whole file.
std::mutex g_adding;

bool ReadText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

} // namespace

std::vector<ConsoleRegister> HubConsoleHost::Registers() const
{
    std::shared_lock<std::shared_mutex> guard(hub.registersLock);
    std::vector<ConsoleRegister> list;
    for (const auto& item : hub.config.registers)
        list.push_back({item.first, item.second.port, item.second.baud, item.second.tape});
    return list;
}

bool HubConsoleHost::AddRegister(const std::string& id, long port, long baud, int& status,
                                 std::string& code, std::string& why)
{
    const std::lock_guard<std::mutex> adding(g_adding);
    // Registers() returns a copy, so registersLock is not held during the file work that follows;
    // g_adding keeps the result valid against other additions.
    for (const ConsoleRegister& r : Registers()) {
        if (r.id == id) {
            status = 409, code = "register_exists";
            return why = "a register '" + id + "' is configured already", false;
        }
        if (r.port == port) {
            status = 409, code = "port_in_use";
            return why = "COM" + std::to_string(port) + " is register '" + r.id + "'", false;
        }
    }
    std::string text;
    if (hub.config.path.empty() || !ReadText(hub.config.path, text)) {
        status = 500, code = "config_unreadable";
        return why = "the configuration file cannot be read", false;
    }
    // The file as the technician wrote it, in its order, with the one
    // register more (its comments are not kept); the hub's own rules judge
    // the result.
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, false, true);
    // A missing "registers" is inserted as null by the [] and so fails is_object as well.
    if (doc.is_discarded() || !doc.is_object() || !doc["registers"].is_object()) {
        status = 500, code = "config_unreadable";
        return why = "the configuration file is no longer a valid configuration", false;
    }
    doc["registers"][id] = {{"port", port}, {"baud", baud}};
    const std::string updated = doc.dump(2) + "\n";
    HubConfig checked;
    // This is where the new id, port and baud are judged: port 300 ends as 400, with "must be
    // 1..255" in `why`.
    if (!ParseHubConfig(updated, checked, why)) {
        status = 400, code = "bad_document";
        return false;
    }
    // The file comes before the running hub: if it cannot be written, the registers in memory stay
    // as they were.
    if (!ReplaceFileDurably(hub.config.path, updated)) {
        status = 500, code = "config_unwritable";
        return why = "the configuration file cannot be written", false;
    }
    const RegisterSettings settings = checked.registers[id];
    auto worker = std::make_unique<RegisterWorker>(id, settings);
    // The journal is attached before the worker enters the map, so no job can reach the worker
    // through the hub without it.
    AttachJournal(hub, *worker);
    std::unique_lock<std::shared_mutex> guard(hub.registersLock);
    hub.config.registers[id] = settings;
    hub.workers[id] = std::move(worker);
    return true;
}

bool HubConsoleHost::RunOnRegister(const std::string& id,
                                   const std::function<void(RegisterSession&)>& job)
{
    RegisterWorker* worker = hub.Worker(id);
    if (!worker) return false;
    worker->Run(job);
    return true;
}

std::string HubConsoleHost::ListenHost() const
{
    return hub.config.host;
}

} // namespace TavroHub

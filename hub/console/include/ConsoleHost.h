#pragma once
// What the technician's console needs of the hub that carries it: the
// registers it serves, adding one, a job on a register's own thread, and
// the address it listens on. The hub program implements it; the console
// knows nothing else of the hub's server.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RegisterWorker.h"

namespace TavroHub {

struct ConsoleRegister {
    std::string id;
    long port = 0;
    long baud = 0;
    std::string tape; // the simulator's tape file the configuration names, or empty
};

class ConsoleHost {
public:
    virtual ~ConsoleHost() = default;

    virtual std::vector<ConsoleRegister> Registers() const = 0;

    // Checks the register by the hub's configuration rules, writes it into
    // the configuration file and serves it at once. false with the HTTP
    // status, the error code and why: 409 when the name or the port is
    // taken, 400 when the rules refuse it, 500 when the file cannot be read
    // or written (the running hub is then left as it was).
    virtual bool AddRegister(const std::string& id, long port, long baud, int& status,
                             std::string& code, std::string& why) = 0;

    // Runs `job` on the register's own thread, between two requests; false
    // when no register has that id.
    virtual bool RunOnRegister(const std::string& id,
                               const std::function<void(RegisterSession&)>& job) = 0;

    // The address the hub listens on ("127.0.0.1"), never what a Host
    // header claims.
    virtual std::string ListenHost() const = 0;

    // The fleet's table (docs/fleet.md), read from the centre that the
    // hub's "fleet" setting names: one row per register of every shop.
    // false with the HTTP status and why: 404 without the setting (or
    // where the hub has no fleet), 502 when the centre cannot be read.
    virtual bool FleetRows(nlohmann::json& rows, int& status, std::string& why) const = 0;
};

} // namespace TavroHub

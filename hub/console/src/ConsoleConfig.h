// The registers of the running hub as the console reads and extends them:
// a register found by the page is checked by the hub's own configuration
// rules, written into the configuration file (every other key kept as it
// was) and served at once.
#pragma once

#include <string>
#include <vector>

#include "HubServer.h"

namespace TavroHub {

struct ConsoleRegister {
    std::string id;
    long port = 0;
};

std::vector<ConsoleRegister> ConfiguredRegisters(HubContext& hub);

// The simulator's tape file the configuration names for the register
// ("tape"), empty when none.
std::string TapeOf(HubContext& hub, const std::string& id);

// false with the HTTP status, the error code and why: 409 when the name or
// the port is taken, 400 when the hub's rules refuse it, 500 when the file
// cannot be written (then the running hub is left as it was too).
bool AddConfiguredRegister(HubContext& hub, const std::string& id, long port, long baud,
                           int& status, std::string& code, std::string& why);

// IsConsoleAsset, IsOwnOrigin and AddConsoleRoutes are declared in
// HubServer.h, where the hub calls them.

} // namespace TavroHub

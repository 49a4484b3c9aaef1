// Commands that need the bare register driver: reading raw memory is no
// operation of the fiscal printer object, so read-memory runs on a
// connection of its own.
#pragma once

#include "CliArguments.h"

#include <string>
#include <vector>

class TTavroDriver;

namespace TavroCli {

struct Outcome {
    bool ok = false;
    std::vector<std::string> lines; // what the command prints on success
    std::string failure;            // one line naming what failed, when !ok
};

bool NeedsBareDriver(const CommandCall& call);

Outcome RunDriverCommand(TTavroDriver& driver, const CommandCall& call);

// "drDeviceError, error byte 21" from a driver result and the answer bytes
// the driver kept of the exchange.
std::string DriverFailureText(const TTavroDriver& driver, int result);

} // namespace TavroCli

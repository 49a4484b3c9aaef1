// Runs one parsed command over the register driver and says what came of it.
#pragma once

#include "CliArguments.h"

#include <string>
#include <vector>

class TTavroDriver;

namespace TavroCli {

struct Outcome {
  bool ok = false;
  std::vector<std::string> lines;  // what the command prints on success
  std::string failure;             // one line naming what failed, when !ok
};

Outcome RunDriverCommand(TTavroDriver& driver, const CommandCall& call);

// "drDeviceError, error byte 21" from a driver result and the answer bytes
// the driver kept of the exchange.
std::string DriverFailureText(const TTavroDriver& driver, int result);

}  // namespace TavroCli

// The commands of the control channel, one text line each.
#pragma once

#include <string>

#include "faults.h"
#include "register.h"

namespace tavro_sim {

// Runs one command and gives its one-line answer, "ok ..." or "error: ...".
// Sets quit on "quit".
std::string RunControlCommand(const std::string& line, Register& reg, FaultSet& faults, bool& quit);

const char* ControlHelp();

} // namespace tavro_sim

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

// Sets the register clock from "+HOURS", "-HOURS", "now", "DD.MM.YYYY",
// "DD.MM.YYYY HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS"; false, the clock
// untouched, for anything else.
bool SetClockFromText(const std::string& value, Register& reg);

} // namespace tavro_sim

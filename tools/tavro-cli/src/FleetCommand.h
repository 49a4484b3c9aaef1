// tavro-cli fleet status: a chain's shops and their registers, read from
// the centre's NATS server (docs/fleet.md). The Linux tool only: the
// Windows one says it has no fleet.
#pragma once

#include <string>
#include <vector>

namespace TavroCli {

bool IsFleetCommand(const std::vector<std::string>& args);
// args: from "fleet" on. The exit code (0 listed, 1 the server could not
// be read, 2 usage).
int RunFleetCommand(const std::vector<std::string>& args);
std::string FleetUsageText();

} // namespace TavroCli

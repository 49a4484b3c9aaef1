#include "FleetCommand.h"

#include "ConsoleText.h"

namespace TavroCli {

bool IsFleetCommand(const std::vector<std::string>& args)
{
    return !args.empty() && args[0] == "fleet";
}

std::string FleetUsageText()
{
    return "usage: tavro-cli fleet status (the Linux tavro-cli only)";
}

int RunFleetCommand(const std::vector<std::string>&)
{
    WriteError("tavro-cli fleet: \"fleet\" is not available in the Windows tavro-cli; run "
               "tavro-cli fleet status on Linux (docs/fleet.md)");
    return 2;
}

} // namespace TavroCli

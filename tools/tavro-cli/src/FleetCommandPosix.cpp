#include "FleetCommand.h"

#include <chrono>
#include <sstream>

#include "ConsoleText.h"
#include "FleetView.h"

namespace TavroCli {

namespace {

int FleetUsage(const std::string& error)
{
    WriteError("tavro-cli fleet: " + error);
    WriteError(FleetUsageText());
    return 2;
}

} // namespace

bool IsFleetCommand(const std::vector<std::string>& args)
{
    return !args.empty() && args[0] == "fleet";
}

std::string FleetUsageText()
{
    return "usage: tavro-cli fleet status --nats nats://HOST:PORT [--credentials FILE] [--json]";
}

int RunFleetCommand(const std::vector<std::string>& args)
{
    if (args.size() < 2 || args[1] != "status") return FleetUsage("the command is 'fleet status'");
    std::string url, credentials;
    bool asJson = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--nats" && i + 1 < args.size())
            url = args[++i];
        else if (args[i] == "--credentials" && i + 1 < args.size())
            credentials = args[++i];
        else if (args[i] == "--json")
            asJson = true;
        else
            return FleetUsage("unknown option " + args[i]);
    }
    if (url.rfind("nats://", 0) != 0 && url.rfind("tls://", 0) != 0)
        return FleetUsage("--nats must be nats://HOST:PORT or tls://HOST:PORT");
    std::vector<TavroFleet::FleetRow> rows;
    std::string error;
    if (!TavroFleet::ReadFleet(url, credentials, rows, error)) {
        WriteError("tavro-cli fleet: " + error);
        return 1;
    }
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    if (asJson) {
        WriteOut(TavroFleet::FleetRowsJson(rows, now).dump(2));
        return 0;
    }
    std::istringstream table(TavroFleet::FleetTable(rows, now));
    for (std::string line; std::getline(table, line);) WriteOut(line);
    return 0;
}

} // namespace TavroCli

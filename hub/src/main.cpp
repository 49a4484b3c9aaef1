// tavro-hub: serves the configured registers over HTTP and JSON.
//
//   tavro-hub --config FILE            serve until stopped
//   tavro-hub --config FILE --service  run under the service control manager (Windows)
//   tavro-hub --config FILE --check    check the configuration only
//   tavro-hub --config FILE --repair-journal
//                                      rebuild a damaged journal, the hub stopped
//   tavro-hub --list-routes            print the routes it serves
//   tavro-hub --config FILE --console  open the technician's console
//
// What differs between Windows and POSIX is in HubProgram.h.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Console.h"
#include "HubConsoleHost.h"
#include "HubLog.h"
#include "HubProgram.h"
#include "HubServer.h"
#include "Journal.h"

namespace {

int Usage()
{
    std::fputs(TavroHub::UsageText(), stderr);
    return 2;
}

// The address a browser on this machine opens: a hub listening on every
// address is reached on loopback.
std::string ConsoleUrl(const TavroHub::HubConfig& config)
{
    std::string host = config.host;
    if (host == "0.0.0.0" || host.empty()) host = "127.0.0.1";
    if (host == "::") host = "::1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(config.port) + "/";
}

// Said line by line, so that whoever runs it knows what became of each key.
int RepairJournal(const std::string& folder)
{
    std::vector<std::string> said;
    std::string error;
    const bool repaired = TavroHub::RepairJournal(folder, said, error);
    for (const std::string& line : said) std::printf("tavro-hub: %s\n", line.c_str());
    if (!repaired) {
        std::fprintf(stderr, "tavro-hub: cannot repair the journal: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string configPath;
    bool service = false, check = false, listRoutes = false, console = false, consoleUrl = false,
         repair = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "/?") == 0) {
            std::fputs(TavroHub::UsageText(), stdout);
            std::fputs(TavroHub::OptionsText(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc)
            configPath = argv[++i];
        else if (std::strcmp(argv[i], "--service") == 0)
            service = true;
        else if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else if (std::strcmp(argv[i], "--repair-journal") == 0)
            repair = true;
        else if (std::strcmp(argv[i], "--list-routes") == 0)
            listRoutes = true;
        else if (std::strcmp(argv[i], "--console") == 0)
            console = true;
        else if (std::strcmp(argv[i], "--console-url") == 0)
            consoleUrl = true;
        else
            return Usage();
    }
    if (listRoutes) {
        TavroHub::HubContext hub;
        TavroHub::HubConsoleHost consoleHost(hub);
        hub.extension = TavroHub::ConsoleExtension(consoleHost);
        for (const TavroHub::RouteInfo& route : TavroHub::ListRoutes(hub))
            std::printf("%s %s\n", route.method.c_str(), route.path.c_str());
        return 0;
    }
    if (configPath.empty()) configPath = TavroHub::DefaultConfigPath();
    if (configPath.empty()) return Usage();

    auto hub = std::make_unique<TavroHub::HubContext>();
    std::string error;
    if (!TavroHub::LoadHubConfig(configPath, hub->config, error)) {
        TavroHub::HubLog(TavroHub::HubLogLevel::Error, "tavro-hub: bad configuration: " + error);
        TavroHub::ShowRefusedConfiguration(error, console);
        return 2;
    }
    if (check) {
        std::puts("tavro-hub: configuration is good");
        return 0;
    }
    if (repair) return RepairJournal(hub->config.journal);
    if (consoleUrl) {
        std::puts(ConsoleUrl(hub->config).c_str());
        return 0;
    }
    if (console) return TavroHub::OpenConsole(ConsoleUrl(hub->config));
    // The hub carries the technician's console beside its own routes.
    TavroHub::HubConsoleHost consoleHost(*hub);
    hub->extension = TavroHub::ConsoleExtension(consoleHost);
    return TavroHub::ServeHub(*hub, service);
}

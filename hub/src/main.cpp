// tavro-hub.exe: serves the configured registers over HTTP and JSON.
//
//   tavro-hub.exe --config FILE            serve in this console
//   tavro-hub.exe --config FILE --service  run under the service control manager
//   tavro-hub.exe --config FILE --check    check the configuration only
//   tavro-hub.exe --config FILE --repair-journal
//                                          rebuild a damaged journal, the hub stopped
//   tavro-hub.exe --list-routes            print the routes it serves

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include <httplib.h>

#include "HubServer.h"
#include "Journal.h"
#include "ServiceMode.h"

namespace {

int Usage()
{
    std::fputs("usage: tavro-hub.exe --config FILE [--service | --check | --repair-journal]\n"
               "       tavro-hub.exe --list-routes\n",
               stderr);
    return 2;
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

BOOL WINAPI OnConsoleControl(DWORD)
{
    TavroHub::StopServing();
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    std::string configPath;
    bool service = false, check = false, listRoutes = false, repair = false;
    for (int i = 1; i < argc; ++i) {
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
        else
            return Usage();
    }
    if (listRoutes) {
        httplib::Server server;
        TavroHub::HubContext hub;
        for (const TavroHub::RouteInfo& route : TavroHub::SetUpServer(server, hub))
            std::printf("%s %s\n", route.method.c_str(), route.path.c_str());
        return 0;
    }
    if (configPath.empty()) return Usage();

    auto hub = std::make_unique<TavroHub::HubContext>();
    std::string error;
    if (!TavroHub::LoadHubConfig(configPath, hub->config, error)) {
        std::fprintf(stderr, "tavro-hub: bad configuration: %s\n", error.c_str());
        return 2;
    }
    if (check) {
        std::puts("tavro-hub: configuration is good");
        return 0;
    }
    if (repair) return RepairJournal(hub->config.journal);
    if (service) return TavroHub::RunAsService(*hub);

    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    if (!TavroHub::RunHub(*hub, error)) {
        std::fprintf(stderr, "tavro-hub: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// tavro-hub.exe: serves the configured registers over HTTP and JSON.
//
//   tavro-hub.exe --config FILE            serve in this console
//   tavro-hub.exe --config FILE --service  run under the service control manager
//   tavro-hub.exe --config FILE --check    check the configuration only
//   tavro-hub.exe --config FILE --repair-journal
//                                          rebuild a damaged journal, the hub stopped
//   tavro-hub.exe --list-routes            print the routes it serves
//   tavro-hub.exe --config FILE --console  open the technician's console

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include <shellapi.h>

#include "Console.h"
#include "HubConsoleHost.h"
#include "HubServer.h"
#include "Journal.h"
#include "ServiceMode.h"

namespace {

const char kUsage[] =
    "usage: tavro-hub.exe --config FILE [--service | --check | --console | --console-url |\n"
    "                                     --repair-journal]\n"
    "       tavro-hub.exe --list-routes\n";

const char kOptions[] =
    "\n"
    "  --config FILE   the configuration (C:\\ProgramData\\Tavro\\hub.json as installed);\n"
    "                  alone: serve in this console until Ctrl+C\n"
    "  --check         check the configuration only, exit 0 when it is good\n"
    "  --service       serve under the service control manager (the service TavroHub)\n"
    "  --console       open the technician's console of the configured address in the\n"
    "                  browser (the hub itself runs as the service)\n"
    "  --console-url   print that address\n"
    "  --repair-journal  keep a damaged journal aside, rebuild what can be read and say\n"
    "                  what became of each key (the hub stopped)\n"
    "  --list-routes   print the routes the hub serves\n"
    "  --help          this text\n"
    "\n"
    "A bad configuration exits 2 naming the key; see docs\\hub.html.\n";

int Usage()
{
    std::fputs(kUsage, stderr);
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

int OpenConsole(const std::string& url)
{
    std::printf("tavro-hub: opening %s\n", url.c_str());
    // ShellExecute's result above 32 means the browser was started.
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (started > 32) return 0;
    std::fprintf(stderr, "tavro-hub: cannot start a browser; open %s by hand\n", url.c_str());
    return 1;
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
    bool service = false, check = false, listRoutes = false, console = false, consoleUrl = false,
         repair = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "/?") == 0) {
            std::fputs(kUsage, stdout);
            std::fputs(kOptions, stdout);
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
    if (configPath.empty()) return Usage();

    auto hub = std::make_unique<TavroHub::HubContext>();
    std::string error;
    if (!TavroHub::LoadHubConfig(configPath, hub->config, error)) {
        std::fprintf(stderr, "tavro-hub: bad configuration: %s\n", error.c_str());
        // From the Start menu a console window closes before it can be read.
        if (console)
            MessageBoxA(nullptr, ("bad configuration: " + error).c_str(), "tavro-hub",
                        MB_OK | MB_ICONERROR);
        return 2;
    }
    // A shop that expects the centre's orders must not start without them
    // and look as if it were connected.
    if (hub->config.fleet.Enabled()) {
        std::fprintf(stderr, "tavro-hub: bad configuration: fleet: \"fleet\" is not available in "
                             "the Windows hub; run the Linux hub for a shop of a chain\n");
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
    if (console) return OpenConsole(ConsoleUrl(hub->config));
    // The hub carries the technician's console beside its own routes.
    TavroHub::HubConsoleHost consoleHost(*hub);
    hub->extension = TavroHub::ConsoleExtension(consoleHost);
    if (service) return TavroHub::RunAsService(*hub);

    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    if (!TavroHub::RunHub(*hub, error)) {
        std::fprintf(stderr, "tavro-hub: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

/*
 * Gives the hub its Windows texts, dialogs and ways to run. Serving goes either to the service
 * control manager or to the foreground, where RunHub blocks this thread until a console event
 * calls StopServing from another one. A configuration refused for the console is shown in a
 * message box.
 */
#include "HubProgram.h"

#include <cstdio>

#include <windows.h>

#include <shellapi.h>

#include "HubLog.h"
#include "ServiceMode.h"

namespace TavroHub {

namespace {

// Windows calls this on a thread of its own, so it may wait in StopServing while RunHub still
// starts. TRUE says the event is handled; otherwise the default handler would end the process
// before the workers finish and close their ports.
BOOL WINAPI OnConsoleControl(DWORD)
{
    StopServing();
    return TRUE;
}

} // namespace

const char* UsageText()
{
    return "usage: tavro-hub.exe --config FILE [--service | --check | --console | --console-url |\n"
           "                                     --repair-journal]\n"
           "       tavro-hub.exe --list-routes\n";
}

const char* OptionsText()
{
    return "\n"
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
}

std::string DefaultConfigPath()
{
    return {};
}

void ShowRefusedConfiguration(const std::string& why, bool console)
{
    // From the Start menu a console window closes before it can be read.
    if (console)
        MessageBoxA(nullptr, ("bad configuration: " + why).c_str(), "tavro-hub",
                    MB_OK | MB_ICONERROR);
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

int ServeHub(HubContext& hub, bool service)
{
    if (service) return RunAsService(hub);
    // Set before RunHub, so that a Ctrl+C during the start is remembered by StopServing and the
    // hub does not go on to listen.
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    std::string error;
    // A requested stop makes RunHub return true, hence exit code 0; false means the journal, the
    // address or the server failed, with the reason in `error`.
    if (!RunHub(hub, error)) {
        HubLog(HubLogLevel::Error, "tavro-hub: " + error);
        return 1;
    }
    return 0;
}

} // namespace TavroHub

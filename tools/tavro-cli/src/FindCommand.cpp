#include "FindCommand.h"

#include <windows.h>

#include <atomic>

#include "CliArguments.h"
#include "ConsoleText.h"
#include "FindOptions.h"
#include "ProgressLine.h"
#include "RegisterProbe.h"
#include "SupportCommands.h"

namespace TavroCli {

namespace {

constexpr int kExitFailure = 1;

std::atomic<bool> g_stop{false};

BOOL WINAPI OnControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // The scan stops after the try in progress, which closes its port.
    g_stop = true;
    return TRUE;
}

using TavroFind::FindOptions;
using TavroFind::FindParse;
using TavroFind::FoundRegister;
using TavroFind::ParseFindOptions;
using TavroFind::ProbeRegister;
using TavroFind::ProbeResult;

std::string FoundLine(const FoundRegister& found)
{
    return "found COM" + std::to_string(found.port) + " at " + std::to_string(found.baud) +
           ": serial " + Quoted(found.serialNumber) + ", fiscal " + Quoted(found.fiscalNumber) +
           ", firmware " + Quoted(found.firmware) + ", protocol level " +
           std::to_string(found.protocolLevel);
}

} // namespace

int RunFind(const std::vector<std::string>& args)
{
    const FindParse parse = ParseFindOptions(args);
    if (!parse.options) return SupportUsage(parse.error);
    const FindOptions& options = *parse.options;

    g_stop = false;
    SetConsoleCtrlHandler(OnControl, TRUE);
    int count = 0;
    {
        ProgressLine progress;
        for (int port = options.firstPort; port <= options.lastPort && !g_stop; ++port) {
            for (const std::uint32_t baud : options.bauds) {
                if (g_stop) break;
                progress.Show("trying COM" + std::to_string(port) + " at " + std::to_string(baud));
                FoundRegister found;
                const ProbeResult result = ProbeRegister(port, baud, found);
                if (result == ProbeResult::Answered) {
                    progress.Clear();
                    WriteOut(FoundLine(found));
                    ++count;
                    break; // a register answers at one speed only
                }
                if (result == ProbeResult::Absent) break; // no device there at any speed
            }
        }
    }
    SetConsoleCtrlHandler(OnControl, FALSE);
    if (g_stop) {
        WriteError("tavro-cli: find stopped; " + std::to_string(count) + " register(s) found");
        return kExitFailure;
    }
    if (count == 0) {
        WriteError("tavro-cli: find: no register answered on COM" +
                   std::to_string(options.firstPort) + "..COM" + std::to_string(options.lastPort));
        return kExitFailure;
    }
    return 0;
}

std::string FindUsageText()
{
    return "       tavro-cli find [--ports FROM-TO] [--baud LIST]\n"
           "         tries each port and speed with a status request and lists the\n"
           "         registers that answer (default COM1-16 at 9600,19200,38400;\n"
           "         a silent port costs 3 s a speed; Ctrl+C stops)";
}

} // namespace TavroCli

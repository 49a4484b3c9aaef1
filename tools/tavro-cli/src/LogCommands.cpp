#include "LogCommands.h"

#include <windows.h>

#include <optional>

#include "CliArguments.h"
#include "ConsoleText.h"
#include "LogSwitch.h"
#include "SupportCommands.h"
#include "TavroLog.h"

namespace TavroCli {

namespace {

constexpr int kExitFailure = 1;

// ---- The log switch ------------------------------------------------------------

void CreateFolders(const std::string& folder)
{
    for (std::size_t i = 3; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '\\' || folder[i] == '/')
            CreateDirectoryA(folder.substr(0, i).c_str(), nullptr);
}

} // namespace

int LogStatus()
{
    const TavroLogSettings settings = TavroLog::ReadSettings();
    if (!settings.enabled) {
        WriteOut("log: off");
        return 0;
    }
    const std::string from = settings.source == TavroLog::kEnvironmentVariable
                                 ? "the environment variable VUDADAZA_LOG"
                             : settings.source == "HKCU" ? "the current user's setting"
                                                         : "the machine's setting";
    WriteOut("log: on (" + from + "), files in " + AnsiToUtf8(settings.folder) +
             ", a new part after " + std::to_string(settings.maxBytes / 1024) + " KB");
    return 0;
}

int LogOn(const std::vector<std::string>& args)
{
    if (args.size() > 1) return SupportUsage("log on takes at most one FOLDER");
    std::string folder;
    if (!args.empty()) {
        const std::optional<std::string> ansi = Utf8ToAnsi(args[0]);
        if (!ansi || ansi->empty())
            return SupportUsage("log on: the folder " + Quoted(args[0]) +
                                " has characters this system's code page cannot hold");
        // The POS program runs in a folder of its own: a relative name
        // would mean another place to it.
        char full[MAX_PATH + 1] = {};
        const DWORD length = GetFullPathNameA(ansi->c_str(), sizeof full, full, nullptr);
        if (length == 0 || length >= sizeof full)
            return SupportUsage("log on: " + Quoted(args[0]) + " is not a usable folder name");
        folder = full;
        if (!TavroLog::WriteUserFolder(folder)) {
            WriteError("tavro-cli: log on: cannot store the folder");
            return kExitFailure;
        }
    } else {
        folder = TavroLog::ReadUserFolder();
    }
    if (!TavroLog::WriteUserSwitch(true)) {
        WriteError("tavro-cli: log on: cannot write HKEY_CURRENT_USER\\" +
                   std::string(TavroLog::kRegistryKey));
        return kExitFailure;
    }
    if (!folder.empty()) CreateFolders(folder);
    return LogStatus();
}

int LogOff(const std::vector<std::string>& args)
{
    if (!args.empty()) return SupportUsage("log off takes no arguments");
    if (!TavroLog::WriteUserSwitch(false)) {
        WriteError("tavro-cli: log off: cannot write HKEY_CURRENT_USER\\" +
                   std::string(TavroLog::kRegistryKey));
        return kExitFailure;
    }
    return LogStatus();
}

std::string LogUsageText()
{
    return "       tavro-cli log on [FOLDER] | off | status\n"
           "         switches the driver's exchange log for the current user";
}

} // namespace TavroCli

#include "LogCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include "CliArguments.h"
#include "ConsoleText.h"
#include "LogSwitch.h"
#include "SupportCommands.h"
#include "TavroConfFile.h"
#include "TavroPosixLog.h"

namespace TavroCli {

namespace {

constexpr int kExitFailure = 1;

// The user's log.conf: the first of the files, when there is a home to
// keep it in (the machine's file is the last).
std::string UserFile()
{
    const std::vector<std::string> files = TavroLogConfFiles();
    return files.size() > 1 ? files.front() : std::string();
}

void CreateFolders(const std::string& folder)
{
    for (std::size_t i = 1; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '/') ::mkdir(folder.substr(0, i).c_str(), 0755);
}

int Store(const char* verb, const std::string& name, const std::string& value)
{
    const std::string file = UserFile();
    std::string why = "there is no home folder for this user's log.conf (HOME is not set)";
    bool changed = false;
    if (!file.empty() && SetTavroConfValue(file, name, &value, changed, why)) return 0;
    WriteError(std::string("tavro-cli: log ") + verb + ": " + why);
    return kExitFailure;
}

} // namespace

int LogStatus()
{
    const std::vector<std::string> files = TavroLogConfFiles();
    const TavroLogSettings settings = ReadTavroPosixLogSettings(files);
    if (!settings.enabled) {
        WriteOut("log: off");
        return 0;
    }
    const std::string from =
        settings.source == TavroLog::kEnvironmentVariable ? "the environment variable VUDADAZA_LOG"
        : settings.source == UserFile() ? "the current user's setting, " + settings.source
                                        : "the machine's setting, " + settings.source;
    WriteOut("log: on (" + from + "), files in " + settings.folder + ", a new part after " +
             std::to_string(settings.maxBytes / 1024) + " KB");
    return 0;
}

int LogOn(const std::vector<std::string>& args)
{
    if (args.size() > 1) return SupportUsage("log on takes at most one FOLDER");
    if (!args.empty()) {
        std::string folder = args[0];
        if (folder.empty()) return SupportUsage("log on: the folder name is empty");
        for (unsigned char c : folder)
            if (c < 0x20 || c == 0x7F || c == '#')
                return SupportUsage(
                    "log on: the folder " + Quoted(args[0]) +
                    " holds '#' or a control character, which log.conf cannot keep");
        // A POS program runs in a folder of its own: a relative name would
        // mean another place to it.
        if (folder[0] != '/') {
            char here[4096];
            if (!::getcwd(here, sizeof here))
                return SupportUsage("log on: " + Quoted(args[0]) + " is not a usable folder name");
            folder = std::string(here) + "/" + folder;
        }
        if (const int rc = Store("on", "Folder", folder)) return rc;
        CreateFolders(folder);
    }
    if (const int rc = Store("on", "Enabled", "1")) return rc;
    return LogStatus();
}

int LogOff(const std::vector<std::string>& args)
{
    if (!args.empty()) return SupportUsage("log off takes no arguments");
    if (const int rc = Store("off", "Enabled", "0")) return rc;
    return LogStatus();
}

std::string LogUsageText()
{
    return "       tavro-cli log on [FOLDER] | off | status\n"
           "         switches the driver's exchange log for the current user\n"
           "         (~/.config/tavro/log.conf; /etc/tavro/log.conf for every user)";
}

} // namespace TavroCli

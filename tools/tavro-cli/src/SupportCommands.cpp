#include "SupportCommands.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <optional>

#include "CliArguments.h"
#include "ConsoleText.h"
#include "FindOptions.h"
#include "RegisterProbe.h"
#include "TavroLog.h"

namespace TavroCli {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

std::atomic<bool> g_stop{false};

BOOL WINAPI OnControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // The scan stops after the try in progress, which closes its port.
    g_stop = true;
    return TRUE;
}

void TraceLine(const std::string& line)
{
    WriteError(line);
}

int Usage(const std::string& error)
{
    WriteError("tavro-cli: " + error);
    WriteError(SupportUsageText());
    return kExitUsage;
}

// ---- Progress of a scan ------------------------------------------------------

// On a console one line that is rewritten; otherwise a plain line a try, so
// a log of the output still shows what was tried.
class Progress {
public:
    Progress()
    {
        handle_ = GetStdHandle(STD_ERROR_HANDLE);
        DWORD mode = 0;
        console_ = handle_ && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode);
    }
    ~Progress() { Clear(); }

    void Show(const std::string& text)
    {
        if (!console_) {
            WriteError(text);
            return;
        }
        std::string line = "\r" + text;
        if (text.size() < width_) line += std::string(width_ - text.size(), ' ');
        width_ = text.size();
        Console(line);
    }
    // Before a line of results: the progress line is wiped first.
    void Clear()
    {
        if (!console_ || width_ == 0) return;
        Console("\r" + std::string(width_, ' ') + "\r");
        width_ = 0;
    }

private:
    void Console(const std::string& ascii)
    {
        const std::wstring wide(ascii.begin(), ascii.end());
        DWORD written = 0;
        WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }

    HANDLE handle_ = nullptr;
    bool console_ = false;
    std::size_t width_ = 0;
};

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

int RunFind(const std::vector<std::string>& args)
{
    const FindParse parse = ParseFindOptions(args);
    if (!parse.options) return Usage(parse.error);
    const FindOptions& options = *parse.options;

    g_stop = false;
    SetConsoleCtrlHandler(OnControl, TRUE);
    int count = 0;
    {
        Progress progress;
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

// ---- The log switch ------------------------------------------------------------

void CreateFolders(const std::string& folder)
{
    for (std::size_t i = 3; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '\\' || folder[i] == '/')
            CreateDirectoryA(folder.substr(0, i).c_str(), nullptr);
}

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
    if (args.size() > 1) return Usage("log on takes at most one FOLDER");
    std::string folder;
    if (!args.empty()) {
        const std::optional<std::string> ansi = Utf8ToAnsi(args[0]);
        if (!ansi || ansi->empty())
            return Usage("log on: the folder " + Quoted(args[0]) +
                         " has characters this system's code page cannot hold");
        // The POS program runs in a folder of its own: a relative name
        // would mean another place to it.
        char full[MAX_PATH + 1] = {};
        const DWORD length = GetFullPathNameA(ansi->c_str(), sizeof full, full, nullptr);
        if (length == 0 || length >= sizeof full)
            return Usage("log on: " + Quoted(args[0]) + " is not a usable folder name");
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
    if (!args.empty()) return Usage("log off takes no arguments");
    if (!TavroLog::WriteUserSwitch(false)) {
        WriteError("tavro-cli: log off: cannot write HKEY_CURRENT_USER\\" +
                   std::string(TavroLog::kRegistryKey));
        return kExitFailure;
    }
    return LogStatus();
}

int RunLog(const std::vector<std::string>& args)
{
    if (args.empty()) return Usage("log needs on, off or status");
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "on") return LogOn(rest);
    if (args[0] == "off") return LogOff(rest);
    if (args[0] == "status") {
        if (!rest.empty()) return Usage("log status takes no arguments");
        return LogStatus();
    }
    return Usage("log: unknown switch " + Quoted(args[0]) + " (on, off or status)");
}

} // namespace

bool TakeTraceFlag(std::vector<std::string>& args)
{
    bool found = false;
    for (auto it = args.begin(); it != args.end();) {
        if (*it == "--trace") {
            it = args.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found;
}

void StartTrace()
{
    TavroLog::SetTraceSink(TraceLine);
}

bool IsSupportCommand(const std::vector<std::string>& args)
{
    return !args.empty() && (args[0] == "find" || args[0] == "log");
}

int RunSupportCommand(const std::vector<std::string>& args)
{
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    return args[0] == "find" ? RunFind(rest) : RunLog(rest);
}

std::string SupportUsageText()
{
    return "       tavro-cli find [--ports FROM-TO] [--baud LIST]\n"
           "         tries each port and speed with a status request and lists the\n"
           "         registers that answer (default COM1-16 at 9600,19200,38400;\n"
           "         a silent port costs 3 s a speed; Ctrl+C stops)\n"
           "       tavro-cli log on [FOLDER] | off | status\n"
           "         switches the driver's exchange log for the current user\n"
           "       --trace (with any command): the exchange log's lines on standard error";
}

} // namespace TavroCli

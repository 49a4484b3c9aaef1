#include "LogSwitch.h"

#include "CliArguments.h"
#include "LogCommands.h"
#include "SupportCommands.h"

namespace TavroCli {

int RunLog(const std::vector<std::string>& args)
{
    if (args.empty()) return SupportUsage("log needs on, off or status");
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "on") return LogOn(rest);
    if (args[0] == "off") return LogOff(rest);
    if (args[0] == "status") {
        if (!rest.empty()) return SupportUsage("log status takes no arguments");
        return LogStatus();
    }
    return SupportUsage("log: unknown switch " + Quoted(args[0]) + " (on, off or status)");
}

} // namespace TavroCli

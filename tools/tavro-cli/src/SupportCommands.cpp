#include "SupportCommands.h"

#include "ConsoleText.h"
#include "FindCommand.h"
#include "LogCommands.h"
#include "TavroLog.h"

namespace TavroCli {

namespace {

constexpr int kExitUsage = 2;

void TraceLine(const std::string& line)
{
    WriteError(line);
}

} // namespace

int SupportUsage(const std::string& error)
{
    WriteError("tavro-cli: " + error);
    WriteError(SupportUsageText());
    return kExitUsage;
}

bool TakeTraceFlag(std::vector<std::string>& args)
{
    bool found = false;
    for (auto it = args.begin(); it != args.end();) {
        if (*it == "--trace") {
            // erase returns the element after the removed one, so adjacent flags are all caught
            // without a further step.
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

// args must not be empty, and any first word but "find" goes to the log commands; IsSupportCommand
// ensures both.
int RunSupportCommand(const std::vector<std::string>& args)
{
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    return args[0] == "find" ? RunFind(rest) : RunLog(rest);
}

std::string SupportUsageText()
{
    return FindUsageText() + "\n" + LogUsageText() +
           "\n"
           "       --trace (with any command): the exchange log's lines on standard error";
}

} // namespace TavroCli

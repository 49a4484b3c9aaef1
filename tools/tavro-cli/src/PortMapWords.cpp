#include "PortMapWords.h"

#include <vector>

#include "CliArguments.h"
#include "ConsoleText.h"
#include "PortMapCommands.h"

namespace TavroCli {

namespace {

constexpr int kExitUsage = 2;

} // namespace

int PortMapUsage(const std::string& error)
{
    WriteError("tavro-cli: " + error);
    WriteError(PortMapUsageText());
    return kExitUsage;
}

std::optional<int> PortMapNumber(const std::string& text)
{
    const auto n = ParseNumber(text);
    if (!n || *n < 1 || *n > 255) return std::nullopt;
    return static_cast<int>(*n);
}

bool IsPortMapCommand(const std::vector<std::string>& args)
{
    return !args.empty() && args[0] == "port";
}

int RunPortMapCommand(const std::vector<std::string>& args)
{
    std::vector<std::string> words;
    bool allUsers = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--all-users")
            allUsers = true;
        else if (args[i] == "--check")
            words.push_back(args[i]);
        else if (args[i].rfind("--", 0) == 0)
            return PortMapUsage("port: unknown option " + Quoted(args[i]));
        else
            words.push_back(args[i]);
    }
    if (words.empty()) return PortMapUsage("port: map, unmap or list?");
    const std::string& verb = words[0];
    if (verb == "list") {
        const bool check = words.size() == 2 && words[1] == "--check";
        if (words.size() != 1 && !check) return PortMapUsage("port list takes only --check");
        const int listed = ListPortMaps();
        return check ? CheckPortMaps() : listed;
    }
    if (verb != "map" && verb != "unmap")
        return PortMapUsage("port: unknown command " + Quoted(verb));
    const std::size_t wanted = verb == "map" ? 3 : 2;
    if (words.size() != wanted)
        return PortMapUsage(verb == "map" ? PortMapWantsText() : "port unmap wants N");
    const auto port = PortMapNumber(words[1]);
    if (!port)
        return PortMapUsage("port " + verb + ": the port number " + Quoted(words[1]) +
                            " is not 1..255");
    return verb == "map" ? MapPortNumber(allUsers, *port, words[2])
                         : UnmapPortNumber(allUsers, *port);
}

} // namespace TavroCli

#include "ConsolePortMaps.h"

#include "TavroConfFile.h"
#include "TavroPosixPort.h"

namespace TavroHub {

std::vector<ConsolePortMap> ListConsolePortMaps()
{
    const std::vector<std::string> files = TavroPortsFiles();
    std::vector<ConsolePortMap> maps;
    for (int port = 1; port <= 255; ++port) {
        const auto number = static_cast<std::uint8_t>(port);
        TavroLineName name;
        std::string why;
        const TavroPortsLookup lookup = LookUpTavroPortsFiles(files, number, name, why);
        if (lookup == TavroPortsLookup::NotMapped) continue;
        ConsolePortMap map;
        map.port = port;
        // The user's file is the first; a port it names is the user's.
        TavroLineName mine;
        std::string ignored;
        map.scope = LookUpTavroPortsFiles({files.front()}, number, mine, ignored) !=
                            TavroPortsLookup::NotMapped
                        ? "user"
                        : "machine";
        if (lookup == TavroPortsLookup::Mapped)
            map.address = name.network ? FormatTavroPortAddress(name.address) : name.device;
        else
            map.problem = why;
        maps.push_back(map);
    }
    return maps;
}

bool MapConsolePort(int port, const std::string& text, std::string& why)
{
    if (port < 1 || port > 255) return why = "the port number is not 1..255", false;
    TavroPortAddress address;
    if (!ParseTavroPortAddress(text, address, why)) return false;
    const std::string value = FormatTavroPortAddress(address);
    bool changed = false;
    return SetTavroConfValue(TavroPortsFiles().front(),
                             TavroPortValueName(static_cast<std::uint8_t>(port)), &value, changed,
                             why);
}

bool UnmapConsolePort(int port, std::string& why)
{
    if (port < 1 || port > 255) return why = "the port number is not 1..255", false;
    bool changed = false;
    return SetTavroConfValue(TavroPortsFiles().front(),
                             TavroPortValueName(static_cast<std::uint8_t>(port)), nullptr, changed,
                             why);
}

} // namespace TavroHub

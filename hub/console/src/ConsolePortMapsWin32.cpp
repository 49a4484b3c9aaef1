#include "ConsolePortMaps.h"

#include <windows.h>

#include "TavroPortMap.h"

namespace TavroHub {

std::vector<ConsolePortMap> ListConsolePortMaps()
{
    std::vector<ConsolePortMap> maps;
    for (int port = 1; port <= 255; ++port) {
        TavroPortAddress address;
        std::string why;
        const TavroPortMapping mapping =
            LookUpTavroPortMapping(static_cast<std::uint8_t>(port), address, why);
        if (mapping == TavroPortMapping::Serial) continue;
        ConsolePortMap map;
        map.port = port;
        const std::string name = TavroPortValueName(static_cast<std::uint8_t>(port));
        map.scope = HasTavroPortMapping(TavroPortMapScope::User, name) ? "user" : "machine";
        if (mapping == TavroPortMapping::Network)
            map.address = FormatTavroPortAddress(address);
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
    if (WriteTavroPortMapping(TavroPortMapScope::User, static_cast<std::uint8_t>(port), address) !=
        0)
        return why = std::string("cannot write HKEY_CURRENT_USER\\") + kTavroPortMapKey, false;
    return true;
}

bool UnmapConsolePort(int port, std::string& why)
{
    if (port < 1 || port > 255) return why = "the port number is not 1..255", false;
    const long rc =
        RemoveTavroPortMapping(TavroPortMapScope::User, static_cast<std::uint8_t>(port));
    if (rc != 0 && rc != ERROR_FILE_NOT_FOUND)
        return why = std::string("cannot change HKEY_CURRENT_USER\\") + kTavroPortMapKey, false;
    return true;
}

} // namespace TavroHub

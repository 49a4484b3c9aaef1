/*
 * Checks port numbers and addresses before the platform's store (ConsolePortStore.h) sees them.
 */
#include "ConsolePortMaps.h"

#include "ConsolePortStore.h"

namespace TavroHub {

namespace {

bool IsPortNumber(int port, std::string& why)
{
    if (port >= 1 && port <= 255) return true;
    why = "the port number is not 1..255";
    return false;
}

} // namespace

std::vector<ConsolePortMap> ListConsolePortMaps()
{
    std::vector<ConsolePortMap> maps;
    for (int port = 1; port <= 255; ++port) {
        ConsolePortMap map;
        // A mapping with a bad address is listed too, with its problem set.
        if (LookUpConsolePortMap(port, map)) maps.push_back(map);
    }
    return maps;
}

bool MapConsolePort(int port, const std::string& text, std::string& why)
{
    // Must come first: the store narrows the port to eight bits, where 256 would turn into 0.
    if (!IsPortNumber(port, why)) return false;
    TavroPortAddress address;
    if (!ParseTavroPortAddress(text, address, why)) return false;
    return StoreUserPortMap(port, address, why);
}

bool UnmapConsolePort(int port, std::string& why)
{
    return IsPortNumber(port, why) && RemoveUserPortMap(port, why);
}

} // namespace TavroHub

// Port mappings (COM number to HOST:PORT) as the console lists and edits
// them: the driver's own parser, look-up and registry module
// (TavroPortMap.h), so the page, the driver and tavro-cli port
// map/unmap/list read and write one setting through one owner.
#pragma once

#include <string>
#include <vector>

namespace TavroHub {

struct ConsolePortMap {
    int port = 0;
    std::string scope;   // "user" or "machine": which key the driver reads it from
    std::string address; // HOST:PORT when valid
    std::string problem; // why it is not, when it is not (the port counts as missing)
};

// Every mapped port as the driver would take it (the user's mapping hides
// the machine's of the same number).
std::vector<ConsolePortMap> ListConsolePortMaps();

// For the current user, as tavro-cli port map N HOST:PORT does. false with
// why (a bad address, or the registry refused).
bool MapConsolePort(int port, const std::string& address, std::string& why);
// true also when it was not mapped.
bool UnmapConsolePort(int port, std::string& why);

} // namespace TavroHub

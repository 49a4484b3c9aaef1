#pragma once
// Port mappings as the platform keeps them (ConsolePortMapsWin32.cpp: the
// registry values of TavroPortMap.h; ConsolePortMapsPosix.cpp: the
// ports.conf files of TavroPosixPort.h). The port is 1..255.

#include <string>

#include "ConsolePortMaps.h"
#include "TavroPortMap.h"

namespace TavroHub {

// The port's mapping as the driver would take it; false when it has none.
bool LookUpConsolePortMap(int port, ConsolePortMap& map);
// For the current user; false with why when it cannot be stored.
bool StoreUserPortMap(int port, const TavroPortAddress& address, std::string& why);
// true also when it was not mapped.
bool RemoveUserPortMap(int port, std::string& why);

} // namespace TavroHub

/*
 * Keeps the port mappings in the registry through TavroPortMap.h. Look-ups cover the user's and
 * the machine's mappings, while storing and removing touch only the user's.
 */
#include "ConsolePortStore.h"

#include <windows.h>

namespace TavroHub {

bool LookUpConsolePortMap(int port, ConsolePortMap& map)
{
    TavroPortAddress address;
    std::string why;
    const TavroPortMapping mapping =
        LookUpTavroPortMapping(static_cast<std::uint8_t>(port), address, why);
    // Serial means that no mapping applies, so the port is left out of the list.
    if (mapping == TavroPortMapping::Serial) return false;
    map.port = port;
    const std::string name = TavroPortValueName(static_cast<std::uint8_t>(port));
    // The user's mapping hides the machine's, so if the user has this name, the result came from
    // there.
    map.scope = HasTavroPortMapping(TavroPortMapScope::User, name) ? "user" : "machine";
    if (mapping == TavroPortMapping::Network)
        map.address = FormatTavroPortAddress(address);
    else
        map.problem = why;
    return true;
}

bool StoreUserPortMap(int port, const TavroPortAddress& address, std::string& why)
{
    if (WriteTavroPortMapping(TavroPortMapScope::User, static_cast<std::uint8_t>(port), address) !=
        0)
        return why = std::string("cannot write HKEY_CURRENT_USER\\") + kTavroPortMapKey, false;
    return true;
}

bool RemoveUserPortMap(int port, std::string& why)
{
    const long rc =
        RemoveTavroPortMapping(TavroPortMapScope::User, static_cast<std::uint8_t>(port));
    // A value that was not there counts as removed, so unmapping twice succeeds. A machine mapping
    // of the same number shows again afterwards.
    if (rc != 0 && rc != ERROR_FILE_NOT_FOUND)
        return why = std::string("cannot change HKEY_CURRENT_USER\\") + kTavroPortMapKey, false;
    return true;
}

} // namespace TavroHub

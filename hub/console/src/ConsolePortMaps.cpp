#include "ConsolePortMaps.h"

#include <windows.h>

#include "TavroPortMap.h"

namespace TavroHub {

namespace {

bool HasValue(HKEY root, const std::string& name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, kTavroPortMapKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    const bool found =
        RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

std::string Normalised(const TavroPortAddress& address)
{
    return address.host.find(':') != std::string::npos
               ? "[" + address.host + "]:" + std::to_string(address.port)
               : address.host + ":" + std::to_string(address.port);
}

} // namespace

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
        map.scope = HasValue(HKEY_CURRENT_USER, name) ? "user" : "machine";
        if (mapping == TavroPortMapping::Network)
            map.address = Normalised(address);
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
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, kTavroPortMapKey, 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
        const std::string name = TavroPortValueName(static_cast<std::uint8_t>(port));
        const std::string value = Normalised(address);
        rc = RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }
    if (rc != ERROR_SUCCESS)
        return why = std::string("cannot write HKEY_CURRENT_USER\\") + kTavroPortMapKey, false;
    return true;
}

bool UnmapConsolePort(int port, std::string& why)
{
    if (port < 1 || port > 255) return why = "the port number is not 1..255", false;
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, kTavroPortMapKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                            &key);
    if (rc == ERROR_FILE_NOT_FOUND) return true;
    if (rc == ERROR_SUCCESS) {
        rc = RegDeleteValueA(key, TavroPortValueName(static_cast<std::uint8_t>(port)).c_str());
        RegCloseKey(key);
    }
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        return why = std::string("cannot change HKEY_CURRENT_USER\\") + kTavroPortMapKey, false;
    return true;
}

} // namespace TavroHub

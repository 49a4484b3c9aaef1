#include "ConsolePortStore.h"

#include "TavroConfFile.h"
#include "TavroPosixPort.h"

namespace TavroHub {

bool LookUpConsolePortMap(int port, ConsolePortMap& map)
{
    const std::vector<std::string> files = TavroPortsFiles();
    const auto number = static_cast<std::uint8_t>(port);
    TavroLineName name;
    std::string why;
    const TavroPortsLookup lookup = LookUpTavroPortsFiles(files, number, name, why);
    if (lookup == TavroPortsLookup::NotMapped) return false;
    map.port = port;
    // The user's file is the first; a port it names is the user's.
    TavroLineName mine;
    std::string ignored;
    map.scope =
        LookUpTavroPortsFiles({files.front()}, number, mine, ignored) != TavroPortsLookup::NotMapped
            ? "user"
            : "machine";
    if (lookup == TavroPortsLookup::Mapped)
        map.address = name.network ? FormatTavroPortAddress(name.address) : name.device;
    else
        map.problem = why;
    return true;
}

bool StoreUserPortMap(int port, const TavroPortAddress& address, std::string& why)
{
    const std::string value = FormatTavroPortAddress(address);
    bool changed = false;
    return SetTavroConfValue(TavroPortsFiles().front(),
                             TavroPortValueName(static_cast<std::uint8_t>(port)), &value, changed,
                             why);
}

bool RemoveUserPortMap(int port, std::string& why)
{
    bool changed = false;
    return SetTavroConfValue(TavroPortsFiles().front(),
                             TavroPortValueName(static_cast<std::uint8_t>(port)), nullptr, changed,
                             why);
}

} // namespace TavroHub

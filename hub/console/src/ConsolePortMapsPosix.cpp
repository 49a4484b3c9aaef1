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
    // The user's file is the first, when there is one besides the
    // machine's; a port it names is the user's.
    TavroLineName mine;
    std::string ignored;
    map.scope = files.size() > 1 && LookUpTavroPortsFiles({files.front()}, number, mine, ignored) !=
                                        TavroPortsLookup::NotMapped
                    ? "user"
                    : "machine";
    if (lookup == TavroPortsLookup::Mapped)
        map.address = name.network ? FormatTavroPortAddress(name.address) : name.device;
    else
        map.problem = why;
    return true;
}

namespace {

// The user's ports.conf; empty when the user has no home to keep one in,
// and the driver's only file is the machine's, which is not the user's to
// change from the console.
std::string UserPortsFile(std::string& why)
{
    const std::vector<std::string> files = TavroPortsFiles();
    if (files.size() > 1) return files.front();
    why = "there is no home folder for this user's ports.conf (HOME is not set); map the port in " +
          files.back() + " as root";
    return {};
}

} // namespace

bool StoreUserPortMap(int port, const TavroPortAddress& address, std::string& why)
{
    const std::string file = UserPortsFile(why);
    if (file.empty()) return false;
    const std::string value = FormatTavroPortAddress(address);
    bool changed = false;
    return SetTavroConfValue(file, TavroPortValueName(static_cast<std::uint8_t>(port)), &value,
                             changed, why);
}

bool RemoveUserPortMap(int port, std::string& why)
{
    const std::string file = UserPortsFile(why);
    if (file.empty()) return false;
    bool changed = false;
    return SetTavroConfValue(file, TavroPortValueName(static_cast<std::uint8_t>(port)), nullptr,
                             changed, why);
}

} // namespace TavroHub

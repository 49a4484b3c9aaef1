#include "PortMapCommands.h"

#include <unistd.h>

#include "CliArguments.h"
#include "ConsoleText.h"
#include "PortCheck.h"
#include "PortMapWords.h"
#include "TavroConfFile.h"
#include "TavroPosixPort.h"

namespace TavroCli {

namespace {

constexpr int kExitFailure = 1;

struct Root {
    std::string file;  // empty when this user has no home to keep one in
    const char* whose; // as the list shows it
    bool system;
};

// The files as the driver reads them: this user's first, then the machine's.
Root UserRoot()
{
    const std::vector<std::string> files = TavroPortsFiles();
    return Root{files.size() > 1 ? files.front() : std::string(), "this user", false};
}

Root MachineRoot()
{
    return Root{TavroPortsFiles().back(), "all users", true};
}

// The port number of an entry named "COM7" (any case, as the driver reads
// it); 0 for a name of another form.
int PortOfName(const std::string& name)
{
    if (name.size() < 4) return 0;
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (upper.compare(0, 3, "COM") != 0) return 0;
    const auto port = PortMapNumber(upper.substr(3));
    return port && TavroPortValueName(static_cast<std::uint8_t>(*port)) == upper ? *port : 0;
}

int CannotChange(const char* verb, const Root& root, const std::string& why)
{
    std::string line = std::string("tavro-cli: port ") + verb + ": " + why;
    if (root.system && ::geteuid() != 0)
        line += " (the file of all users is root's: run this as root, or leave out --all-users)";
    WriteError(line);
    return kExitFailure;
}

int NoUserFile(const char* verb)
{
    WriteError(std::string("tavro-cli: port ") + verb +
               ": there is no home folder for this user's ports.conf (HOME is not set); "
               "use --all-users");
    return kExitFailure;
}

// The port numbers a file maps, each once, in the file's order.
std::vector<int> PortsOf(const std::vector<TavroConfEntry>& entries)
{
    std::vector<int> ports;
    for (const TavroConfEntry& entry : entries) {
        const int port = PortOfName(entry.name);
        bool seen = false;
        for (const int p : ports) seen = seen || p == port;
        if (port && !seen) ports.push_back(port);
    }
    return ports;
}

std::vector<TavroConfEntry> EntriesOf(const Root& root)
{
    std::vector<TavroConfEntry> entries;
    std::string why;
    if (!root.file.empty() && !ReadTavroConfEntries(root.file, entries, why))
        WriteError("tavro-cli: port list: " + why);
    return entries;
}

// One file's mappings, as the driver reads each: the first line of a port
// counts, a later one is shown as ignored.
void ListRoot(const Root& root, const std::vector<int>& overriding, int& shown)
{
    std::vector<int> listed;
    for (const TavroConfEntry& entry : EntriesOf(root)) {
        const int port = PortOfName(entry.name);
        std::string line = entry.name;
        bool again = false;
        for (const int p : listed) again = again || p == port;
        if (!port) {
            line += " = " + Quoted(entry.value) + ": not a port name COM1..COM255; ignored";
        } else if (again) {
            line += " = " + Quoted(entry.value) + ": a second line for " + entry.name + "; ignored";
        } else {
            listed.push_back(port);
            TavroLineName name;
            std::string why;
            if (LookUpTavroPortsFiles({root.file}, static_cast<std::uint8_t>(port), name, why) ==
                TavroPortsLookup::Mapped)
                line += " -> " + entry.value;
            else
                line += " = " + Quoted(entry.value) + ": " + why + "; the port counts as missing";
        }
        line += " (" + std::string(root.whose) + ")";
        bool overridden = false;
        for (const int p : overriding) overridden = overridden || (port && p == port);
        if (overridden) line += ", overridden by this user's mapping";
        WriteOut(line);
        ++shown;
    }
}

} // namespace

int MapPortNumber(bool allUsers, int port, const std::string& text)
{
    const Root root = allUsers ? MachineRoot() : UserRoot();
    TavroLineName name;
    std::string why;
    if (!ParseTavroLineName(text, name, why))
        return PortMapUsage("port map: " + Quoted(text) +
                            " is not a device path or HOST:PORT: " + why);
    // The file's readers cut a line at '#'.
    if (text.find('#') != std::string::npos)
        return PortMapUsage("port map: " + Quoted(text) +
                            " holds '#', which ports.conf cannot keep");
    if (root.file.empty()) return NoUserFile("map");
    const std::string value = name.network ? FormatTavroPortAddress(name.address) : name.device;
    const std::string portName = TavroPortValueName(static_cast<std::uint8_t>(port));
    bool changed = false;
    if (!SetTavroConfValue(root.file, portName, &value, changed, why))
        return CannotChange("map", root, why);
    WriteOut(portName + " -> " + value + " (" + root.whose + ")");
    return 0;
}

int UnmapPortNumber(bool allUsers, int port)
{
    const Root root = allUsers ? MachineRoot() : UserRoot();
    if (root.file.empty()) return NoUserFile("unmap");
    const std::string name = TavroPortValueName(static_cast<std::uint8_t>(port));
    bool changed = false;
    std::string why;
    if (!SetTavroConfValue(root.file, name, nullptr, changed, why))
        return CannotChange("unmap", root, why);
    WriteOut(name + (changed ? " unmapped (" : " was not mapped (") + root.whose + ")");
    return 0;
}

int ListPortMaps()
{
    int shown = 0;
    const Root user = UserRoot();
    ListRoot(user, {}, shown);
    ListRoot(MachineRoot(), PortsOf(EntriesOf(user)), shown);
    if (shown == 0)
        WriteOut("no port is mapped: name a device (--port /dev/ttyUSB0) or map a number "
                 "(tavro-cli port map N /dev/ttyUSB0)");
    return 0;
}

// Tries every mapping the driver would use (this user's, then the
// machine's that this user's does not override). 0 when every one answers.
int CheckPortMaps()
{
    const std::vector<int> userPorts = PortsOf(EntriesOf(UserRoot()));
    std::vector<int> ports = userPorts;
    for (const int port : PortsOf(EntriesOf(MachineRoot()))) {
        bool overridden = false;
        for (const int p : userPorts) overridden = overridden || p == port;
        if (!overridden) ports.push_back(port);
    }
    int silent = 0;
    for (const int port : ports)
        if (!CheckMappedPort(port)) ++silent;
    if (ports.empty()) WriteOut("no port is mapped: nothing to check");
    return silent == 0 ? 0 : kExitFailure;
}

const char* PortMapWantsText()
{
    return "port map wants N DEVICE or N HOST:PORT";
}

std::string PortMapUsageText()
{
    return "       tavro-cli port map N DEVICE|HOST:PORT [--all-users]\n"
           "         port N is the serial device (/dev/ttyUSB0) or reaches its register\n"
           "         over TCP at HOST:PORT (a serial-to-Ethernet converter, a register's\n"
           "         network port, or tavro-sim --tcp); for this user\n"
           "         (~/.config/tavro/ports.conf), or with --all-users for everybody\n"
           "         (/etc/tavro/ports.conf)\n"
           "       tavro-cli port unmap N [--all-users]\n"
           "         port N is mapped no more\n"
           "       tavro-cli port list [--check]\n"
           "         the mapped ports, and any mapping that is not valid; --check also tries\n"
           "         each mapping and says which answer (exit code 1 when one does not)";
}

} // namespace TavroCli

#include "PortMapCommands.h"

#include <windows.h>

#include "CliArguments.h"
#include "ConsoleText.h"
#include "PortCheck.h"
#include "PortMapWords.h"
#include "TavroPortMap.h"

namespace TavroCli {

namespace {

constexpr int kExitFailure = 1;

// Ties a registry scope to its wording, so that Map, Unmap and ListRoot work for either root
// without asking which one they have.
struct Root {
    TavroPortMapScope scope;
    const char* whose; // as the list shows it
};

const Root kUser{TavroPortMapScope::User, "this user"};
const Root kMachine{TavroPortMapScope::Machine, "all users"};

std::string SystemMessage(LONG code)
{
    char text[256] = {};
    // IGNORE_INSERTS leaves marks such as %1 in the text, as there are no arguments to fill them.
    // A return of 0 means no text was produced, and the bare number is shown instead.
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                        static_cast<DWORD>(code), 0, text, sizeof text, nullptr))
        return "system error " + std::to_string(code);
    // System messages end in a line break, which would split the one-line error.
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string KeyName(const Root& root)
{
    return std::string(root.scope == TavroPortMapScope::User ? "HKEY_CURRENT_USER\\"
                                                             : "HKEY_LOCAL_MACHINE\\") +
           kTavroPortMapKey;
}

// One root's mappings, as the driver would read each.
void ListRoot(const Root& root, bool shadowedByUser(const std::string&), int& shown)
{
    for (const TavroPortMapEntry& entry : ListTavroPortMappings(root.scope)) {
        const std::string& name = entry.name;
        // The key's empty default value is no mapping (the driver reads
        // only "COMn"); some installers write one when they create the key.
        if (name.empty() && entry.readable && entry.text.empty()) continue;
        std::string line = name;
        if (!entry.readable) {
            line += ": not a text value of HOST:PORT; the port counts as missing";
        } else if (entry.oversize) {
            line += " = " + Quoted(entry.text) +
                    ": longer than any HOST:PORT; the port counts as missing";
        } else {
            const std::string& text = entry.text;
            TavroPortAddress address;
            std::string why;
            if (ParseTavroPortAddress(text, address, why))
                line += " -> " + text;
            else
                line += " = " + Quoted(text) + ": " + why + "; the port counts as missing";
        }
        line += " (" + std::string(root.whose) + ")";
        if (shadowedByUser && shadowedByUser(name)) line += ", overridden by this user's mapping";
        WriteOut(line);
        ++shown;
    }
}

bool MappedForUser(const std::string& name)
{
    return HasTavroPortMapping(TavroPortMapScope::User, name);
}

// The port number of a value name "COM7"; 0 for a name of another form.
int PortOfName(const std::string& name)
{
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return 0;
    const auto port = PortMapNumber(name.substr(3));
    return port && TavroPortValueName(static_cast<std::uint8_t>(*port)) == name ? *port : 0;
}

} // namespace

int MapPortNumber(bool allUsers, int port, const std::string& text)
{
    const Root& root = allUsers ? kMachine : kUser;
    TavroPortAddress address;
    std::string why;
    if (!ParseTavroPortAddress(text, address, why))
        return PortMapUsage("port map: " + Quoted(text) + " is not HOST:PORT: " + why);
    const LONG rc = WriteTavroPortMapping(root.scope, static_cast<std::uint8_t>(port), address);
    if (rc == ERROR_SUCCESS) {
        WriteOut(TavroPortValueName(static_cast<std::uint8_t>(port)) + " -> " +
                 FormatTavroPortAddress(address) + " (" + root.whose + ")");
        return 0;
    }
    WriteError("tavro-cli: port map: cannot write " + KeyName(root) + ": " + SystemMessage(rc));
    return kExitFailure;
}

int UnmapPortNumber(bool allUsers, int port)
{
    const Root& root = allUsers ? kMachine : kUser;
    const std::string name = TavroPortValueName(static_cast<std::uint8_t>(port));
    const LONG rc = RemoveTavroPortMapping(root.scope, static_cast<std::uint8_t>(port));
    if (rc == ERROR_SUCCESS) {
        WriteOut(name + " unmapped (" + std::string(root.whose) + ")");
        return 0;
    }
    if (rc == ERROR_FILE_NOT_FOUND) {
        WriteOut(name + " was not mapped (" + std::string(root.whose) + ")");
        return 0;
    }
    WriteError("tavro-cli: port unmap: cannot change " + KeyName(root) + ": " + SystemMessage(rc));
    return kExitFailure;
}

int ListPortMaps()
{
    int shown = 0;
    ListRoot(kUser, nullptr, shown);
    ListRoot(kMachine, MappedForUser, shown);
    if (shown == 0) WriteOut("no port is mapped: every port is its COM device");
    return 0;
}

// Tries every mapping the driver would use (this user's, then the
// machine's that this user's does not override): opens the port as a till
// would and asks the register its status. 0 when every one answers.
int CheckPortMaps()
{
    int checked = 0, silent = 0;
    std::vector<int> ports;
    for (const TavroPortMapEntry& entry : ListTavroPortMappings(TavroPortMapScope::User))
        if (int port = PortOfName(entry.name)) ports.push_back(port);
    for (const TavroPortMapEntry& entry : ListTavroPortMappings(TavroPortMapScope::Machine))
        if (int port = PortOfName(entry.name))
            if (!MappedForUser(entry.name)) ports.push_back(port);
    for (const int port : ports) {
        ++checked;
        if (!CheckMappedPort(port)) ++silent;
    }
    if (checked == 0) WriteOut("no port is mapped: nothing to check");
    return silent == 0 ? 0 : kExitFailure;
}

const char* PortMapWantsText()
{
    return "port map wants N HOST:PORT";
}

// One string with line breaks inside and none at the end; Usage writes it in a single call after
// the error line.
std::string PortMapUsageText()
{
    return "       tavro-cli port map N HOST:PORT [--all-users]\n"
           "         port N reaches its register over TCP at HOST:PORT (a serial-to-Ethernet\n"
           "         converter, a register's network port, or tavro-sim --tcp); for this\n"
           "         user, or with --all-users for everybody on this computer\n"
           "       tavro-cli port unmap N [--all-users]\n"
           "         port N is its COM device again\n"
           "       tavro-cli port list [--check]\n"
           "         the mapped ports, and any mapping that is not valid; --check also tries\n"
           "         each mapping and says which answer (exit code 1 when one does not)";
}

} // namespace TavroCli

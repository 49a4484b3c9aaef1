#include "PortMapCommands.h"

#include <windows.h>

#include <optional>

#include "CliArguments.h"
#include "ConsoleText.h"
#include "TavroPortMap.h"

namespace TavroCli {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Root {
    HKEY key;
    const char* whose; // as the list shows it
};

const Root kUser{HKEY_CURRENT_USER, "this user"};
const Root kMachine{HKEY_LOCAL_MACHINE, "all users"};

int Usage(const std::string& error)
{
    WriteError("tavro-cli: " + error);
    WriteError(PortMapUsageText());
    return kExitUsage;
}

std::string SystemMessage(LONG code)
{
    char text[256] = {};
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                        static_cast<DWORD>(code), 0, text, sizeof text, nullptr))
        return "system error " + std::to_string(code);
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

std::optional<int> PortNumber(const std::string& text)
{
    const auto n = ParseNumber(text);
    if (!n || *n < 1 || *n > 255) return std::nullopt;
    return static_cast<int>(*n);
}

std::string KeyName(const Root& root)
{
    return std::string(root.key == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER\\"
                                                     : "HKEY_LOCAL_MACHINE\\") +
           kTavroPortMapKey;
}

int Map(const Root& root, int port, const std::string& text)
{
    TavroPortAddress address;
    std::string why;
    if (!ParseTavroPortAddress(text, address, why))
        return Usage("port map: " + Quoted(text) + " is not HOST:PORT: " + why);
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(root.key, kTavroPortMapKey, 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
        const std::string name = TavroPortValueName(static_cast<std::uint8_t>(port));
        const std::string value = address.host.find(':') != std::string::npos
                                      ? "[" + address.host + "]:" + std::to_string(address.port)
                                      : address.host + ":" + std::to_string(address.port);
        rc = RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
        if (rc == ERROR_SUCCESS) {
            WriteOut(name + " -> " + value + " (" + root.whose + ")");
            return 0;
        }
    }
    WriteError("tavro-cli: port map: cannot write " + KeyName(root) + ": " + SystemMessage(rc));
    return kExitFailure;
}

int Unmap(const Root& root, int port)
{
    const std::string name = TavroPortValueName(static_cast<std::uint8_t>(port));
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(root.key, kTavroPortMapKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key);
    if (rc == ERROR_SUCCESS) {
        rc = RegDeleteValueA(key, name.c_str());
        RegCloseKey(key);
    }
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

// The driver reads at most this much of a mapping (a longer value counts as
// malformed): the list judges a value as the driver will.
constexpr std::size_t kDriverValueCapacity = 512;

// One value of the key: its name, type and data, with buffers as large as
// the key's largest value, so a long value never comes back under the name
// of the value before it. false when there are no more values.
bool EnumValue(HKEY key, DWORD index, std::string& name, DWORD& type, std::string& data, LONG& rc)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD maxName = 0, maxData = 0;
        if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &maxName, &maxData, nullptr, nullptr) != ERROR_SUCCESS)
            maxName = 255, maxData = 4096;
        std::string nameBuffer(maxName + 1, '\0');
        std::string dataBuffer(maxData + 1, '\0');
        DWORD nameSize = maxName + 1;
        DWORD dataSize = maxData;
        rc = RegEnumValueA(key, index, &nameBuffer[0], &nameSize, nullptr, &type,
                           reinterpret_cast<BYTE*>(&dataBuffer[0]), &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS) return false;
        // A value that grew since the sizes were read: read them again.
        if (rc == ERROR_MORE_DATA) continue;
        name.assign(nameBuffer.c_str());
        if (rc == ERROR_SUCCESS) {
            data.assign(dataBuffer.data(), dataSize);
            // The stored text need not end in a terminator; one inside ends it.
            const std::size_t end = data.find('\0');
            if (end != std::string::npos) data.resize(end);
        }
        return true;
    }
    name = "value " + std::to_string(index);
    return true;
}

// One root's mappings, as the driver would read each.
void ListRoot(const Root& root, bool shadowedByUser(const std::string&), int& shown)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root.key, kTavroPortMapKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        std::string name, text;
        DWORD type = 0;
        LONG rc = ERROR_SUCCESS;
        if (!EnumValue(key, i, name, type, text, rc)) break;
        std::string line = name;
        if (rc != ERROR_SUCCESS || type != REG_SZ) {
            line += ": not a text value of HOST:PORT; the port counts as missing";
        } else if (text.size() >= kDriverValueCapacity) {
            line +=
                " = " + Quoted(text) + ": longer than any HOST:PORT; the port counts as missing";
        } else {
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
    RegCloseKey(key);
}

bool MappedForUser(const std::string& name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kTavroPortMapKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                      &key) != ERROR_SUCCESS)
        return false;
    const bool found =
        RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

int List()
{
    int shown = 0;
    ListRoot(kUser, nullptr, shown);
    ListRoot(kMachine, MappedForUser, shown);
    if (shown == 0) WriteOut("no port is mapped: every port is its COM device");
    return 0;
}

} // namespace

bool IsPortMapCommand(const std::vector<std::string>& args)
{
    return !args.empty() && args[0] == "port";
}

int RunPortMapCommand(const std::vector<std::string>& args)
{
    std::vector<std::string> words;
    const Root* root = &kUser;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--all-users")
            root = &kMachine;
        else if (args[i].rfind("--", 0) == 0)
            return Usage("port: unknown option " + Quoted(args[i]));
        else
            words.push_back(args[i]);
    }
    if (words.empty()) return Usage("port: map, unmap or list?");
    const std::string& verb = words[0];
    if (verb == "list") {
        if (words.size() != 1) return Usage("port list takes no arguments");
        return List();
    }
    if (verb != "map" && verb != "unmap") return Usage("port: unknown command " + Quoted(verb));
    const std::size_t wanted = verb == "map" ? 3 : 2;
    if (words.size() != wanted)
        return Usage(verb == "map" ? "port map wants N HOST:PORT" : "port unmap wants N");
    const auto port = PortNumber(words[1]);
    if (!port)
        return Usage("port " + verb + ": the port number " + Quoted(words[1]) + " is not 1..255");
    return verb == "map" ? Map(*root, *port, words[2]) : Unmap(*root, *port);
}

std::string PortMapUsageText()
{
    return "       tavro-cli port map N HOST:PORT [--all-users]\n"
           "         port N reaches its register over TCP at HOST:PORT (a serial-to-Ethernet\n"
           "         converter, a register's network port, or tavro-sim --tcp); for this\n"
           "         user, or with --all-users for everybody on this computer\n"
           "       tavro-cli port unmap N [--all-users]\n"
           "         port N is its COM device again\n"
           "       tavro-cli port list\n"
           "         the mapped ports, and any mapping that is not valid";
}

} // namespace TavroCli

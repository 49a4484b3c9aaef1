// Where a port's mapping is read: the user's setting first, then the
// machine's.
#include <windows.h>

#include "TavroPortMap.h"

namespace {

enum class ValueRead { Absent, Text, Unreadable };

// Longer than any valid mapping, so an oversize value reads as malformed
// instead of cut to something that parses.
constexpr DWORD kValueCapacity = 512;

ValueRead ReadMappingValue(HKEY root, const std::string& name, std::string& text)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, kTavroPortMapKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return ValueRead::Absent;
    char buffer[kValueCapacity + 1];
    DWORD type = 0;
    DWORD size = kValueCapacity;
    const LONG rc =
        RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc == ERROR_FILE_NOT_FOUND) return ValueRead::Absent;
    if (rc != ERROR_SUCCESS || type != REG_SZ) return ValueRead::Unreadable;
    // The stored text need not end in a terminator.
    buffer[size < kValueCapacity ? size : kValueCapacity] = '\0';
    text = buffer;
    return ValueRead::Text;
}

} // namespace

TavroPortMapping LookUpTavroPortMapping(std::uint8_t portNumber, TavroPortAddress& address,
                                        std::string& why)
{
    const std::string name = TavroPortValueName(portNumber);
    const struct {
        HKEY root;
        const char* label;
    } roots[] = {{HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
                 {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"}};
    for (const auto& r : roots) {
        std::string text;
        const ValueRead read = ReadMappingValue(r.root, name, text);
        if (read == ValueRead::Absent) continue;
        const std::string where = std::string(r.label) + "\\" + kTavroPortMapKey + " " + name;
        if (read == ValueRead::Unreadable)
            return why = where + ": not a readable text value of HOST:PORT",
                   TavroPortMapping::Malformed;
        std::string reason;
        if (!ParseTavroPortAddress(text, address, reason))
            return why = where + " = \"" + text + "\": " + reason, TavroPortMapping::Malformed;
        return TavroPortMapping::Network;
    }
    return TavroPortMapping::Serial;
}

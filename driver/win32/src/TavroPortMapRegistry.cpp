// The port map's registry schema: where a port's mapping is read (the
// user's setting first, then the machine's), and how the technician's tool
// writes, removes and lists them, all through one key and one view.
#include <windows.h>

#include <string>

#include "TavroPortMap.h"
#include "UniqueWin32.h"

namespace {

// The 64-bit view on both bitnesses, so 32- and 64-bit tills read one
// mapping.
constexpr REGSAM kView = KEY_WOW64_64KEY;

HKEY RootOf(TavroPortMapScope scope)
{
    return scope == TavroPortMapScope::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// The map's key, or an empty owner with the platform's code in rc.
UniqueHKey OpenMapKey(HKEY root, REGSAM access, bool create, LONG& rc)
{
    UniqueHKey key;
    rc = create ? RegCreateKeyExA(root, kTavroPortMapKey, 0, nullptr, 0, access | kView, nullptr,
                                  key.put(), nullptr)
                : RegOpenKeyExA(root, kTavroPortMapKey, 0, access | kView, key.put());
    if (rc != ERROR_SUCCESS) key.release();
    return key;
}

enum class ValueRead { Absent, Text, Unreadable };

// Longer than any valid mapping, so an oversize value reads as malformed
// instead of cut to something that parses.
constexpr DWORD kValueCapacity = 512;

ValueRead ReadMappingValue(HKEY root, const std::string& name, std::string& text)
{
    LONG opened = 0;
    const UniqueHKey key = OpenMapKey(root, KEY_QUERY_VALUE, false, opened);
    if (!key) return ValueRead::Absent;
    char buffer[kValueCapacity + 1];
    DWORD type = 0;
    DWORD size = kValueCapacity;
    const LONG rc = RegQueryValueExA(key.get(), name.c_str(), nullptr, &type,
                                     reinterpret_cast<BYTE*>(buffer), &size);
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

long WriteTavroPortMapping(TavroPortMapScope scope, std::uint8_t portNumber,
                           const TavroPortAddress& address)
{
    LONG rc = 0;
    const UniqueHKey key = OpenMapKey(RootOf(scope), KEY_SET_VALUE, true, rc);
    if (!key) return rc;
    const std::string name = TavroPortValueName(portNumber);
    const std::string value = FormatTavroPortAddress(address);
    return RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
}

namespace {

// The mapping key once its last mapping is gone: an empty key would outlive
// the product's removal, which takes only what holds nothing of the user's.
// An empty default value counts as nothing (the installer writes one, to
// remove the key again when it is empty). Failing to remove the key
// changes nothing about the mappings, so it is quiet.
void RemoveMapKeyIfEmpty(HKEY root)
{
    LONG rc = 0;
    {
        const UniqueHKey key = OpenMapKey(root, KEY_QUERY_VALUE, false, rc);
        if (!key) return;
        DWORD subkeys = 0, values = 0, defaultSize = 0;
        rc = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                              &values, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_SUCCESS && values == 1 &&
            RegQueryValueExA(key.get(), "", nullptr, nullptr, nullptr, &defaultSize) ==
                ERROR_SUCCESS &&
            defaultSize <= 1)
            values = 0;
        if (rc != ERROR_SUCCESS || subkeys != 0 || values != 0) return;
    }
    RegDeleteKeyExA(root, kTavroPortMapKey, kView, 0);
}

} // namespace

long RemoveTavroPortMapping(TavroPortMapScope scope, std::uint8_t portNumber)
{
    LONG rc = 0;
    {
        const UniqueHKey key = OpenMapKey(RootOf(scope), KEY_SET_VALUE, false, rc);
        if (!key) return rc;
        rc = RegDeleteValueA(key.get(), TavroPortValueName(portNumber).c_str());
    }
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) RemoveMapKeyIfEmpty(RootOf(scope));
    return rc;
}

namespace {

// One value of the key, with buffers as large as the key's largest value, so
// a long value never comes back under the name of the value before it (as a
// fixed buffer gives ERROR_MORE_DATA and leaves the last name in place).
// false when there are no more values.
bool EnumValue(HKEY key, DWORD index, TavroPortMapEntry& entry)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD maxName = 0, maxData = 0;
        if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &maxName, &maxData, nullptr, nullptr) != ERROR_SUCCESS) {
            maxName = 255;
            maxData = 4096;
        }
        std::string name(maxName + 1, '\0');
        std::string data(maxData + 1, '\0');
        DWORD nameSize = maxName + 1;
        DWORD dataSize = maxData;
        DWORD type = 0;
        const LONG rc = RegEnumValueA(key, index, &name[0], &nameSize, nullptr, &type,
                                      reinterpret_cast<BYTE*>(&data[0]), &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS) return false;
        // A value that grew since the sizes were read: read them again.
        if (rc == ERROR_MORE_DATA) continue;
        entry.name.assign(name.c_str());
        entry.readable = rc == ERROR_SUCCESS && type == REG_SZ;
        if (entry.readable) {
            // The stored text need not end in a terminator; one inside ends it.
            data.resize(dataSize);
            entry.text.assign(data.c_str());
        }
        return true;
    }
    entry.name = "value " + std::to_string(index);
    entry.readable = false;
    return true;
}

} // namespace

std::vector<TavroPortMapEntry> ListTavroPortMappings(TavroPortMapScope scope)
{
    std::vector<TavroPortMapEntry> entries;
    LONG rc = 0;
    const UniqueHKey key = OpenMapKey(RootOf(scope), KEY_QUERY_VALUE, false, rc);
    if (!key) return entries;
    for (DWORD i = 0;; ++i) {
        TavroPortMapEntry entry;
        if (!EnumValue(key.get(), i, entry)) break;
        // What the driver reads of a value: a longer one is not a mapping.
        entry.oversize = entry.readable && entry.text.size() >= kValueCapacity;
        entries.push_back(entry);
    }
    return entries;
}

bool HasTavroPortMapping(TavroPortMapScope scope, const std::string& name)
{
    LONG rc = 0;
    const UniqueHKey key = OpenMapKey(RootOf(scope), KEY_QUERY_VALUE, false, rc);
    return key && RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
                      ERROR_SUCCESS;
}

// Where the exchange log's switch is read from. The environment wins so a
// technician can log one program run without touching the machine's
// settings; the user's key wins over the machine's.
#include <windows.h>

#include "TavroLog.h"
#include "UniqueWin32.h"

namespace {

constexpr DWORD kMaxFolder = MAX_PATH;

bool ReadDword(HKEY key, const char* name, DWORD& value)
{
    DWORD type = 0;
    DWORD size = sizeof value;
    return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof value;
}

// REG_SZ, or REG_EXPAND_SZ with its variables expanded. A value that does
// not fit or is not a string reads as empty.
std::string ReadString(HKEY key, const char* name)
{
    char buffer[kMaxFolder + 1] = {};
    DWORD type = 0;
    DWORD size = kMaxFolder; // one byte kept for the terminator a value may lack
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    buffer[size < kMaxFolder ? size : kMaxFolder] = '\0';
    if (type == REG_SZ) return buffer;
    char expanded[kMaxFolder + 1] = {};
    const DWORD length = ExpandEnvironmentStringsA(buffer, expanded, sizeof expanded);
    return length > 0 && length <= sizeof expanded ? std::string(expanded) : std::string();
}

std::string Environment(const char* name)
{
    char buffer[kMaxFolder + 1] = {};
    const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return length > 0 && length < sizeof buffer ? std::string(buffer) : std::string();
}

// The folder for a switch that names none: the user's local application
// data, else the temporary folder.
std::string DefaultFolder()
{
    const std::string local = Environment("LOCALAPPDATA");
    if (!local.empty()) return local + "\\VUDAdaza\\Log";
    char temp[kMaxFolder + 1] = {};
    const DWORD length = GetTempPathA(sizeof temp, temp);
    if (length == 0 || length >= sizeof temp) return {};
    return std::string(temp) + "VUDAdaza\\Log";
}

// The key for reading, or an empty owner when it is missing.
UniqueHKey OpenForReading(HKEY root, const char* path)
{
    UniqueHKey key;
    if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) key.release();
    return key;
}

std::uint32_t MaxBytes(HKEY key)
{
    DWORD kb = 0;
    if (!key || !ReadDword(key, "MaxSizeKB", kb) || kb == 0) kb = TavroLog::kDefaultMaxSizeKB;
    // Kept to a range where a file stays readable and a byte count cannot
    // overflow.
    if (kb < 16) kb = 16;
    if (kb > 1024 * 1024) kb = 1024 * 1024;
    return static_cast<std::uint32_t>(kb) * 1024u;
}

} // namespace

namespace TavroLog {

TavroLogSettings ReadSettings()
{
    TavroLogSettings settings;
    const UniqueHKey user = OpenForReading(HKEY_CURRENT_USER, kRegistryKey);
    const UniqueHKey machine = OpenForReading(HKEY_LOCAL_MACHINE, kRegistryKey);
    // The user's key decides whenever it exists, also to keep logging off on
    // a machine that has it on.
    const HKEY chosen = user.get() ? user.get() : machine.get();

    const std::string forced = Environment(kEnvironmentVariable);
    if (!forced.empty()) {
        settings.enabled = true;
        settings.folder = forced;
        settings.source = kEnvironmentVariable;
        settings.maxBytes = MaxBytes(chosen);
        return settings;
    }
    if (!chosen) return settings;
    DWORD enabled = 0;
    if (!ReadDword(chosen, "Enabled", enabled) || enabled != 1) return settings;
    settings.enabled = true;
    settings.folder = ReadString(chosen, "Folder");
    if (settings.folder.empty()) settings.folder = DefaultFolder();
    settings.source = chosen == user.get() ? "HKCU" : "HKLM";
    settings.maxBytes = MaxBytes(chosen);
    settings.enabled = !settings.folder.empty();
    return settings;
}

} // namespace TavroLog

namespace {

// The user's key for writing; an empty owner when it cannot be created.
UniqueHKey OpenUserForWriting()
{
    UniqueHKey key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, TavroLog::kRegistryKey, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS)
        key.release();
    return key;
}

} // namespace

namespace TavroLog {

bool WriteUserSwitch(bool enabled)
{
    const UniqueHKey key = OpenUserForWriting();
    const DWORD value = enabled ? 1 : 0;
    return key &&
           RegSetValueExA(key.get(), "Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == ERROR_SUCCESS;
}

bool WriteUserFolder(const std::string& folder)
{
    const UniqueHKey key = OpenUserForWriting();
    return key && RegSetValueExA(key.get(), "Folder", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(folder.c_str()),
                                 static_cast<DWORD>(folder.size() + 1)) == ERROR_SUCCESS;
}

std::string ReadUserFolder()
{
    const UniqueHKey key = OpenForReading(HKEY_CURRENT_USER, kRegistryKey);
    return key ? ReadString(key.get(), "Folder") : std::string();
}

} // namespace TavroLog

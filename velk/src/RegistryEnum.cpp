/*
 * Walks the subkeys or values of an open registry key, one name per call, until the system reports
 * no more items. Each object keeps its own index and uses the caller's handle without closing it,
 * so the key must stay open meanwhile. Deleting entries during a walk shifts the indices and can
 * make it skip some.
 */
#include <windows.h>
#include <Velk/RegistryEnum.h>
#include "OsCheck.h"

namespace Velk {

namespace {
HKEY K(Handle h)
{
    return reinterpret_cast<HKEY>(h);
}
const DWORD nameBufferChars = 255;
} // namespace

RegistryKeyEnum::RegistryKeyEnum(Handle hKey) : hKey(hKey), index(0) {}

bool RegistryKeyEnum::GetNextKeyName(Obrin::AnsiString& name)
{
    char buf[nameBufferChars + 1];
    DWORD dwSize = nameBufferChars;
    LONG retVal = ::RegEnumKeyExA(K(hKey), index, buf, &dwSize, nullptr, nullptr, nullptr, nullptr);
    if (retVal == ERROR_NO_MORE_ITEMS) {
        name.Clear();
        return false;
    }
    VELK_CHECK("RegistryKeyEnum::GetNextKeyName", "retVal==ERROR_SUCCESS", retVal == ERROR_SUCCESS);
    VELK_CHECK("RegistryKeyEnum::GetNextKeyName", "dwSize", dwSize);
    // On return dwSize holds the length without the NUL.
    name = Obrin::AnsiString(buf, dwSize);
    // Moves on only after success, so a call after the end asks for the same index again.
    ++index;
    return true;
}

RegistryValueEnum::RegistryValueEnum(Handle hKey) : hKey(hKey), index(0) {}

bool RegistryValueEnum::GetNextValueName(Obrin::AnsiString& name, RegistryValueType* type)
{
    // A buffer of each call's own: nothing is shared between enumerations.
    char buf[nameBufferChars + 1];
    DWORD dwSize = nameBufferChars;
    DWORD dwType = 0;
    LONG retVal = ::RegEnumValueA(K(hKey), index, buf, &dwSize, nullptr, &dwType, nullptr, nullptr);
    if (retVal == ERROR_NO_MORE_ITEMS) {
        // A REG_NONE value also gives rvtNone, so only the return value marks the end.
        if (type) *type = rvtNone;
        name.Clear();
        return false;
    }
    VELK_CHECK("RegistryValueEnum::GetNextValueName", "retVal==0L", retVal == 0L);
    // Other types, such as REG_EXPAND_SZ, fail here before index moves.
    VELK_CHECK("RegistryValueEnum::GetNextValueName",
               "dwType==REG_NONE||dwType==REG_DWORD|| dwType==REG_BINARY||dwType==REG_SZ",
               dwType == REG_NONE || dwType == REG_DWORD || dwType == REG_BINARY ||
                   dwType == REG_SZ);
    // The default value has the empty name; AnsiString(buf, 0) would read
    // up to the NUL, which gives the same empty text.
    name = Obrin::AnsiString(buf, dwSize);
    ++index;
    if (type) *type = RegistryValueTypeFromSystem(dwType);
    return true;
}

} // namespace Velk

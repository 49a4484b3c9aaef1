/*
 * Translates value types to and from the system's codes, and access bits to registry rights.
 */
#include <windows.h>
#include <Velk/RegistryTypes.h>

namespace Velk {

unsigned long RegistryValueTypeToSystem(RegistryValueType type)
{
    switch (type) {
        case rvtBinary: return REG_BINARY;
        case rvtNumber: return REG_DWORD;
        case rvtText: return REG_SZ;
        default: return REG_NONE;
    }
}

RegistryValueType RegistryValueTypeFromSystem(unsigned long systemType)
{
    switch (systemType) {
        case REG_BINARY: return rvtBinary;
        case REG_DWORD: return rvtNumber;
        case REG_SZ: return rvtText;
        // Lossy: REG_EXPAND_SZ, for one, becomes rvtNone, which maps back to REG_NONE.
        default: return rvtNone;
    }
}

} // namespace Velk

unsigned long RegistryKeyAccessToSystem(unsigned long access)
{
    // Full access needs all four low bits; 0x7 gives only the three separate rights.
    if ((access & 0xF) == 0xF) return KEY_ALL_ACCESS;
    unsigned long result = 0;
    if (access & 0x1) result |= KEY_READ;
    if (access & 0x2) result |= KEY_SET_VALUE;
    if (access & 0x4) result |= KEY_CREATE_SUB_KEY;
    // KEY_WRITE already includes the rights of 0x2 and 0x4.
    if (access & 0x8) result |= KEY_WRITE;
    return result;
}

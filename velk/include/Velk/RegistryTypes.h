#pragma once
// Value types and access bits shared by the registry classes.
#include <Velk/Export.h>

namespace Velk {

enum RegistryValueType : unsigned char {
    rvtNone = 0, // none, or any system type not listed here
    rvtBinary = 1,
    rvtNumber = 2, // 32-bit number
    rvtText = 3
};

VELK_API unsigned long RegistryValueTypeToSystem(RegistryValueType type);
VELK_API RegistryValueType RegistryValueTypeFromSystem(unsigned long systemType);

// Access bits; all four together ask for every right.
enum RegistryAccess : unsigned long {
    raRead = 0x1,
    raSetValue = 0x2,
    raCreateSubKey = 0x4,
    raWrite = 0x8,
    raAllAccess = 0xF
};

inline RegistryAccess operator|(RegistryAccess a, RegistryAccess b)
{
    return static_cast<RegistryAccess>(static_cast<unsigned long>(a) |
                                       static_cast<unsigned long>(b));
}

} // namespace Velk

// Stands outside the namespace: callers translate access bits without the
// classes.
VELK_API unsigned long RegistryKeyAccessToSystem(unsigned long access);

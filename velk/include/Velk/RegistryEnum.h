#pragma once
// Enumerators of the subkeys and values of an open key. Both borrow the key's
// handle; the key must outlive them.
#include <Velk/Export.h>
#include <Velk/Object.h>
#include <Velk/SystemObject.h>
#include <Velk/RegistryTypes.h>
#include <Obrin/AnsiString.h>

namespace Velk {

class VELK_API RegistryKeyEnum : public Object {
public:
    explicit RegistryKeyEnum(Handle hKey);
    bool GetNextKeyName(Obrin::AnsiString& name);

private:
    Handle hKey;
    unsigned int index;
};

// All value enumerators of the process share one name buffer: two value
// enumerations must not run at the same time on different threads.
class VELK_API RegistryValueEnum : public Object {
public:
    explicit RegistryValueEnum(Handle hKey);
    bool GetNextValueName(Obrin::AnsiString& name, RegistryValueType* type);

private:
    Handle hKey;
    unsigned int index;
};

} // namespace Velk

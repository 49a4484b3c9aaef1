#pragma once
// An open registry key under one of the three predefined roots. A key owns
// its handle. The roots are shared objects that live while keys exist and
// are released when the last key other than them goes.
#include <Velk/Export.h>
#include <Velk/Object.h>
#include <Velk/SystemObject.h>
#include <Velk/RegistryTypes.h>
#include <Velk/RegistryValue.h>
#include <Velk/RegistryEnum.h>
#include <Obrin/AnsiString.h>

namespace Velk {

class VELK_API RegistryKey : public Object {
public:
    RegistryKey();
    RegistryKey(const Obrin::AnsiString& userKeyName, RegistryAccess access,
                bool createIfNotExists);
    RegistryKey(const RegistryKey& parent, const Obrin::AnsiString& keyName, RegistryAccess access,
                bool createIfNotExists);
    virtual ~RegistryKey();

    bool OpenKey(const Obrin::AnsiString& name, RegistryAccess access, bool createIfNotExists);
    bool OpenKey(const RegistryKey& parent, const Obrin::AnsiString& name, RegistryAccess access,
                 bool createIfNotExists);
    bool OpenKeyReadOnly(const Obrin::AnsiString& name);
    bool OpenKeyReadOnly(const RegistryKey& parent, const Obrin::AnsiString& name);
    void CloseKey();
    bool DeleteKey(const Obrin::AnsiString& name, bool recursive);

    RegistryValue Value(const Obrin::AnsiString& name);
    const RegistryValue Value(const Obrin::AnsiString& name) const;
    RegistryValue DefaultValue();
    const RegistryValue DefaultValue() const;
    RegistryKeyEnum EnumSubkeys() const;
    RegistryValueEnum EnumValues() const;
    bool HasSubkey(const Obrin::AnsiString& name) const;
    bool HasValue(const Obrin::AnsiString& name) const;

    bool IsOpened() const { return hKey != 0; }
    Handle GetHandle() const { return hKey; }

    // Take these anew for each use; do not keep them beyond the keys opened
    // under them.
    static RegistryKey& UserRootKey();
    static RegistryKey& SystemRootKey();
    static RegistryKey& ClassesRootKey();

    // Number of live key objects, the roots included.
    static long LiveKeyCount();

private:
    explicit RegistryKey(Handle predefined);
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    Handle hKey;
};

} // namespace Velk

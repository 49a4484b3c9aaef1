#include <windows.h>
#include <vector>
#include <Velk/RegistryKey.h>
#include <Velk/SysErrorInfo.h>
#include "OsCheck.h"

namespace Velk {

namespace {

HKEY K(Handle h)
{
    return reinterpret_cast<HKEY>(h);
}

// The shared roots and the count of live key objects. Process-wide and
// unsynchronised: keys are made and destroyed on one thread at a time.
RegistryKey* userRoot = nullptr;
RegistryKey* systemRoot = nullptr;
RegistryKey* classesRoot = nullptr;
long liveKeys = 0;
bool releasingRoots = false;

long LiveRoots()
{
    return (userRoot ? 1 : 0) + (systemRoot ? 1 : 0) + (classesRoot ? 1 : 0);
}

} // namespace

RegistryKey::RegistryKey() : hKey(0)
{
    ++liveKeys;
}

RegistryKey::RegistryKey(Handle predefined) : hKey(0)
{
    ++liveKeys;
    HKEY h = nullptr;
    if (::RegOpenKeyExA(K(predefined), nullptr, 0, KEY_ALL_ACCESS, &h) == ERROR_SUCCESS)
        hKey = reinterpret_cast<Handle>(h);
}

RegistryKey::RegistryKey(const Obrin::AnsiString& userKeyName, RegistryAccess access,
                         bool createIfNotExists)
    : hKey(0)
{
    ++liveKeys;
    try {
        VELK_CHECK("RegistryKey::RegistryKey", "OpenKey(userKeyName, access, createIfNotExists)",
                   OpenKey(userKeyName, access, createIfNotExists));
    } catch (...) {
        // The destructor will not run for a constructor that throws.
        PreservedError keep;
        --liveKeys;
        throw;
    }
}

RegistryKey::RegistryKey(const RegistryKey& parent, const Obrin::AnsiString& keyName,
                         RegistryAccess access, bool createIfNotExists)
    : hKey(0)
{
    ++liveKeys;
    try {
        VELK_CHECK("RegistryKey::RegistryKey",
                   "OpenKey(parent, keyName, access, createIfNotExists)",
                   OpenKey(parent, keyName, access, createIfNotExists));
    } catch (...) {
        PreservedError keep;
        --liveKeys;
        throw;
    }
}

RegistryKey::~RegistryKey()
{
    try {
        CloseKey();
    } catch (...) {}
    --liveKeys;
    // When only the roots are left, release them; the next request makes
    // them anew. Counting the roots actually alive (not assuming one) keeps
    // the count right when several roots are in use or none was ever made.
    if (!releasingRoots && liveKeys > 0 && liveKeys == LiveRoots()) {
        releasingRoots = true;
        RegistryKey* roots[] = {userRoot, systemRoot, classesRoot};
        userRoot = systemRoot = classesRoot = nullptr;
        for (RegistryKey* r : roots) delete r;
        releasingRoots = false;
    }
}

long RegistryKey::LiveKeyCount()
{
    return liveKeys;
}

RegistryKey& RegistryKey::UserRootKey()
{
    if (!userRoot) userRoot = new RegistryKey(reinterpret_cast<Handle>(HKEY_CURRENT_USER));
    return *userRoot;
}

RegistryKey& RegistryKey::SystemRootKey()
{
    if (!systemRoot) systemRoot = new RegistryKey(reinterpret_cast<Handle>(HKEY_LOCAL_MACHINE));
    return *systemRoot;
}

RegistryKey& RegistryKey::ClassesRootKey()
{
    if (!classesRoot) classesRoot = new RegistryKey(reinterpret_cast<Handle>(HKEY_CLASSES_ROOT));
    return *classesRoot;
}

bool RegistryKey::OpenKey(const Obrin::AnsiString& name, RegistryAccess access,
                          bool createIfNotExists)
{
    return OpenKey(UserRootKey(), name, access, createIfNotExists);
}

bool RegistryKey::OpenKey(const RegistryKey& parent, const Obrin::AnsiString& name,
                          RegistryAccess access, bool createIfNotExists)
{
    CloseKey();
    REGSAM sam = RegistryKeyAccessToSystem(access);
    HKEY h = nullptr;
    LONG rc;
    if (createIfNotExists)
        rc = ::RegCreateKeyExA(K(parent.hKey), name.CharPointer(), 0, nullptr,
                               REG_OPTION_NON_VOLATILE, sam, nullptr, &h, nullptr);
    else
        rc = ::RegOpenKeyExA(K(parent.hKey), name.CharPointer(), 0, sam, &h);
    if (rc != ERROR_SUCCESS) {
        // The registry returns its code instead of setting the thread's.
        ::SetLastError(static_cast<DWORD>(rc));
        return false;
    }
    hKey = reinterpret_cast<Handle>(h);
    return true;
}

bool RegistryKey::OpenKeyReadOnly(const Obrin::AnsiString& name)
{
    return OpenKey(name, raRead, false);
}

bool RegistryKey::OpenKeyReadOnly(const RegistryKey& parent, const Obrin::AnsiString& name)
{
    return OpenKey(parent, name, raRead, false);
}

void RegistryKey::CloseKey()
{
    if (!hKey) return;
    VELK_CHECK("RegistryKey::CloseKey", "::RegCloseKey(GetHandle())==ERROR_SUCCESS",
               ::RegCloseKey(K(hKey)) == ERROR_SUCCESS);
    hKey = 0;
}

bool RegistryKey::DeleteKey(const Obrin::AnsiString& name, bool recursive)
{
    // The system reads an empty name as the key itself: a recursive delete
    // would then wipe this whole key (a root, say) instead of a subkey.
    if (name.IsEmpty()) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (recursive) {
        RegistryKey sub(*this, name, raAllAccess, true);
        // Names first: deleting while enumerating would shift the indices.
        std::vector<Obrin::AnsiString> names;
        RegistryKeyEnum e = sub.EnumSubkeys();
        Obrin::AnsiString child;
        while (e.GetNextKeyName(child)) names.push_back(child);
        for (const Obrin::AnsiString& n : names)
            if (!sub.DeleteKey(n, true)) return false;
    }
    LONG rc = ::RegDeleteKeyA(K(hKey), name.CharPointer());
    if (rc != ERROR_SUCCESS) {
        ::SetLastError(static_cast<DWORD>(rc));
        return false;
    }
    return true;
}

RegistryValue RegistryKey::Value(const Obrin::AnsiString& name)
{
    return RegistryValue(hKey, name);
}

const RegistryValue RegistryKey::Value(const Obrin::AnsiString& name) const
{
    return RegistryValue(hKey, name);
}

RegistryValue RegistryKey::DefaultValue()
{
    return RegistryValue(hKey, Obrin::AnsiString());
}

const RegistryValue RegistryKey::DefaultValue() const
{
    return RegistryValue(hKey, Obrin::AnsiString());
}

RegistryKeyEnum RegistryKey::EnumSubkeys() const
{
    return RegistryKeyEnum(hKey);
}

RegistryValueEnum RegistryKey::EnumValues() const
{
    return RegistryValueEnum(hKey);
}

bool RegistryKey::HasSubkey(const Obrin::AnsiString& name) const
{
    VELK_CHECK("RegistryKey::HasSubkey", "hKey", hKey != 0);
    HKEY h = nullptr;
    if (::RegOpenKeyExA(K(hKey), name.CharPointer(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(h);
    return true;
}

bool RegistryKey::HasValue(const Obrin::AnsiString& name) const
{
    VELK_CHECK("RegistryKey::HasValue", "hKey", hKey != 0);
    return ::RegQueryValueExA(K(hKey), name.CharPointer(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

} // namespace Velk

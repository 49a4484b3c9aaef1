/*
 * Owns one HKEY, null when there is none, and closes it on destruction or replacement; put()
 * passes its address to calls such as RegOpenKeyExW.
 */
#pragma once
// Move-only owner of an open registry key.

#include <windows.h>

#include <utility>

class UniqueHKey {
public:
    UniqueHKey() noexcept = default;
    UniqueHKey(const UniqueHKey&) = delete;
    UniqueHKey& operator=(const UniqueHKey&) = delete;
    UniqueHKey(UniqueHKey&& other) noexcept : key(other.release()) {}
    UniqueHKey& operator=(UniqueHKey&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueHKey() { reset(); }

    HKEY get() const noexcept { return key; }
    HKEY release() noexcept { return std::exchange(key, nullptr); }
    void reset(HKEY owned = nullptr) noexcept
    {
        HKEY old = std::exchange(key, owned);
        if (old) RegCloseKey(old);
    }
    HKEY* put() noexcept
    {
        // Closes the held key first, as the caller overwrites the field and the old handle would
        // leak.
        reset();
        return &key;
    }

private:
    HKEY key = nullptr;
};

#pragma once
// Move-only owner of one BSTR. Every string the objects allocate for a
// client, or receive from one as an output, sits in one of these until it is
// handed over with release(), so an error path cannot leak it or free it
// twice.

#include <windows.h>
#include <oleauto.h>

#include <new>
#include <utility>

class UniqueBstr {
public:
    UniqueBstr() noexcept = default;
    explicit UniqueBstr(BSTR owned) noexcept : value(owned) {}
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;
    UniqueBstr(UniqueBstr&& other) noexcept : value(other.release()) {}
    UniqueBstr& operator=(UniqueBstr&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueBstr() { reset(); }

    BSTR get() const noexcept { return value; }

    BSTR release() noexcept { return std::exchange(value, nullptr); }

    void reset(BSTR owned = nullptr) noexcept
    {
        BSTR old = std::exchange(value, owned);
        if (old) ::SysFreeString(old);
    }

    // For APIs that fill a BSTR* output: frees what is held first.
    BSTR* put() noexcept
    {
        reset();
        return &value;
    }

    // Length in UTF-16 units; a null BSTR is the empty string.
    UINT length() const noexcept { return ::SysStringLen(value); }

    // A copy of `length` UTF-16 units; throws std::bad_alloc when the
    // runtime cannot allocate it, so callers never hand out a null string by
    // accident.
    static UniqueBstr FromWide(const OLECHAR* text, UINT length)
    {
        BSTR made = ::SysAllocStringLen(text, length);
        if (!made) throw std::bad_alloc();
        return UniqueBstr(made);
    }

    static UniqueBstr FromWide(const OLECHAR* text)
    {
        return FromWide(text, text ? static_cast<UINT>(::lstrlenW(text)) : 0u);
    }

    // A byte container: `size` bytes, not a text.
    static UniqueBstr FromBytes(const void* bytes, UINT size)
    {
        BSTR made = ::SysAllocStringByteLen(static_cast<const char*>(bytes), size);
        if (!made) throw std::bad_alloc();
        return UniqueBstr(made);
    }

private:
    BSTR value = nullptr;
};

#pragma once
// Move-only owner of one platform resource, after WIL's unique_any: get,
// release, reset and the address-of put() for APIs that fill an output.
// What a resource is (its type, its empty value, how it is freed) is a
// traits class; the aliases below are the ones this product uses. An error
// path then cannot leak a resource or free it twice.
//
// Header-only and beneath every layer that opens a resource: the driver's
// Windows end, the objects, the server and tavro-cli. The template needs no
// system header; the traits and aliases sit beside the resource they own:
// UniqueWin32.h (HANDLE, HKEY), and in objects/runtime UniqueBstr.h (BSTR)
// and UniqueComRef.h (COM pointers).

#include <utility>

template <class Traits>
class UniqueAny {
public:
    using Type = typename Traits::Type;

    UniqueAny() noexcept = default;
    explicit UniqueAny(Type owned) noexcept : value_(owned) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueAny() { reset(); }

    Type get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return Traits::IsValid(value_); }

    Type release() noexcept { return std::exchange(value_, Traits::Empty()); }

    void reset(Type owned = Traits::Empty()) noexcept
    {
        Type old = std::exchange(value_, owned);
        if (Traits::IsValid(old)) Traits::Free(old);
    }

    // For APIs that fill a Type* output: frees what is held first.
    Type* put() noexcept
    {
        reset();
        return &value_;
    }

private:
    Type value_ = Traits::Empty();
};

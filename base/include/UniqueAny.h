#pragma once
// Move-only owner of one platform resource, after WIL's unique_any: get,
// release, reset and the address-of put() for APIs that fill an output.
// What a resource is (its type, its empty value, how it is freed) is a
// traits class; the aliases below are the ones this product uses. An error
// path then cannot leak a resource or free it twice.
//
// A traits class may also name a KeepError type, one of which lives around
// every free: on Windows it saves the thread's last-error code and puts it
// back, as WIL's owners do, so a close in a destructor or on an error path
// cannot overwrite the code that the caller is about to read.
//
// Header-only and beneath every layer that opens a resource: the driver's
// Windows end, the objects, the server and tavro-cli. The template needs no
// system header; the traits and aliases sit beside the resource they own:
// UniqueWin32.h (HANDLE, HKEY), and in objects/runtime UniqueBstr.h (BSTR)
// and UniqueComRef.h (COM pointers).

#include <type_traits>
#include <utility>

namespace UniqueTraits {

// What a traits class without a KeepError keeps around a free: nothing.
struct KeepNothing {};

template <class Traits, class = void>
struct KeepErrorOf {
    using Type = KeepNothing;
};
template <class Traits>
struct KeepErrorOf<Traits, std::void_t<typename Traits::KeepError>> {
    using Type = typename Traits::KeepError;
};

} // namespace UniqueTraits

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
        if (Traits::IsValid(old)) {
            [[maybe_unused]] const typename UniqueTraits::KeepErrorOf<Traits>::Type kept{};
            Traits::Free(old);
        }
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

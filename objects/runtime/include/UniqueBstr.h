#pragma once
// Move-only owner of one BSTR. Every string the objects allocate for a
// client, or receive from one as an output, sits in one of these until it is
// handed over with release(), so an error path cannot leak it or free it
// twice.

#include <windows.h>
#include <oleauto.h>

#include <new>
#include <utility>

#include "UniqueAny.h"

namespace UniqueTraits {

struct Bstr {
    using Type = BSTR;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type b) noexcept { return b != nullptr; }
    static void Free(Type b) noexcept { ::SysFreeString(b); }
};

} // namespace UniqueTraits

class UniqueBstr : public UniqueAny<UniqueTraits::Bstr> {
public:
    using UniqueAny::UniqueAny;

    // Length in UTF-16 units; a null BSTR is the empty string.
    UINT length() const noexcept { return ::SysStringLen(get()); }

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
};

#pragma once
// Owners of the kernel's and the registry's handles.

#include <windows.h>

#include "UniqueAny.h"

namespace UniqueTraits {

// A kernel handle. Some APIs give INVALID_HANDLE_VALUE for none, others
// null: both count as empty.
struct Handle {
    using Type = HANDLE;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Free(Type h) noexcept { ::CloseHandle(h); }
};

struct Key {
    using Type = HKEY;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type k) noexcept { return k != nullptr; }
    static void Free(Type k) noexcept { ::RegCloseKey(k); }
};

} // namespace UniqueTraits

using UniqueHandle = UniqueAny<UniqueTraits::Handle>;
using UniqueHKey = UniqueAny<UniqueTraits::Key>;

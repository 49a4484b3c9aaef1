#pragma once
// Owners of the kernel's and the registry's handles.

#include <windows.h>

#include "UniqueAny.h"

namespace UniqueTraits {

// Keeps the thread's last-error code across a close (UniqueAny.h): the
// close of a handle that an operation opened before it failed must not
// replace the failure's code with its own.
class KeepLastError {
public:
    KeepLastError() noexcept : saved_(::GetLastError()) {}
    ~KeepLastError() { ::SetLastError(saved_); }
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;

private:
    DWORD saved_;
};

// A kernel handle. Some APIs give INVALID_HANDLE_VALUE for none, others
// null: both count as empty.
struct Handle {
    using Type = HANDLE;
    using KeepError = KeepLastError;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Free(Type h) noexcept { ::CloseHandle(h); }
};

struct Key {
    using Type = HKEY;
    using KeepError = KeepLastError;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type k) noexcept { return k != nullptr; }
    static void Free(Type k) noexcept { ::RegCloseKey(k); }
};

} // namespace UniqueTraits

using UniqueHandle = UniqueAny<UniqueTraits::Handle>;
using UniqueHKey = UniqueAny<UniqueTraits::Key>;

#pragma once
// One machine word carrying a system handle (the same word as HANDLE).

namespace Velk {

typedef void* Handle;

// The two "no object" values the wrappers use.
inline Handle NullHandle()
{
    return nullptr;
}
inline Handle InvalidHandleValue()
{
    return reinterpret_cast<Handle>(static_cast<long long>(-1));
}

} // namespace Velk

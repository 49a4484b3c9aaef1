#include <Velk/Atomic.h>

namespace Velk {

// long is 32 bits on every Windows target, the width of the system's LONG.
static_assert(sizeof(long) == sizeof(LONG), "long must match LONG");

long InterlockedIncrement(long& value)
{
    return ::InterlockedIncrement(reinterpret_cast<LONG volatile*>(&value));
}

long InterlockedDecrement(long& value)
{
    return ::InterlockedDecrement(reinterpret_cast<LONG volatile*>(&value));
}

} // namespace Velk

#pragma once
// Atomic counters. The system headers may define these names as macros of
// the compiler's intrinsics; they are included first so that every user of
// this header sees the same names.
#include <windows.h>
#include <Velk/Export.h>

namespace Velk {

// Add or subtract one atomically; the result is the new value.
VELK_API long InterlockedIncrement(long& value);
VELK_API long InterlockedDecrement(long& value);

} // namespace Velk

/*
 * Creates or opens a Win32 semaphore whose handle SystemObject holds. The constructors raise
 * nothing for a failed call: it yields null, the same value the base is given as invalid.
 */
#include <windows.h>
#include <Velk/Semaphore.h>

namespace Velk {

Semaphore::Semaphore(unsigned long initialCount, unsigned long maximumCount,
                     const Obrin::AnsiString& name)
    : SystemObject(0)
{
    // Null makes an unnamed semaphore. If the name already exists, the system opens that one and
    // ignores both counts.
    const char* n = name.IsEmpty() ? nullptr : name.CharPointer();
    SetHandle(reinterpret_cast<Handle>(::CreateSemaphoreA(nullptr, static_cast<LONG>(initialCount),
                                                          static_cast<LONG>(maximumCount), n)));
}

Semaphore::Semaphore(const Obrin::AnsiString& name) : SystemObject(0)
{
    SetHandle(reinterpret_cast<Handle>(
        ::OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name.CharPointer())));
}

Semaphore::~Semaphore()
{
    try {
        CloseHandle();
    } catch (...) {}
}

// Going over the maximum fails as a whole: releasing 2 at count 2 of 3 leaves 2, and previous is
// not written.
bool Semaphore::Release(unsigned long count, unsigned long* previous)
{
    LONG before = 0;
    if (!::ReleaseSemaphore(reinterpret_cast<HANDLE>(GetHandle()), static_cast<LONG>(count),
                            &before))
        return false;
    if (previous) *previous = static_cast<unsigned long>(before);
    return true;
}

} // namespace Velk

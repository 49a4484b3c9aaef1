/*
 * Admits many readers or one writer through a one-slot semaphore. The first reader takes the slot
 * for all and the last gives it back. Those may be different threads, since a semaphore has no
 * owner.
 */
#include <windows.h>
#include <Velk/RWCriticalSection.h>
#include "OsCheck.h"

namespace Velk {

namespace {
HANDLE W(void* p)
{
    return static_cast<HANDLE>(p);
}
} // namespace

RWCriticalSection::RWCriticalSection()
    : repReadLockCount(0), writeLock(::CreateSemaphoreA(nullptr, 1, 1, nullptr))
{
    // Without its lock the object could never exclude anyone.
    if (!writeLock) Detail::FailCheck("RWCriticalSection::RWCriticalSection", "writeLock");
}

RWCriticalSection::~RWCriticalSection()
{
    ::CloseHandle(W(writeLock));
}

void RWCriticalSection::LockForReading()
{
    CriticalSection::Lock guard(countLock);
    // Waiting with countLock held queues later readers here too; no reader is inside at count 0,
    // so none needs that lock to leave.
    if (repReadLockCount == 0) ::WaitForSingleObject(W(writeLock), INFINITE);
    ++repReadLockCount;
}

void RWCriticalSection::UnlockFromReading()
{
    CriticalSection::Lock guard(countLock);
    VELK_CHECK("RWCriticalSection::UnlockFromReading", "repReadLockCount", repReadLockCount);
    if (--repReadLockCount == 0) ::ReleaseSemaphore(W(writeLock), 1, nullptr);
}

void RWCriticalSection::LockForWriting()
{
    ::WaitForSingleObject(W(writeLock), INFINITE);
}

void RWCriticalSection::UnlockFromWriting()
{
    ::ReleaseSemaphore(W(writeLock), 1, nullptr);
}

} // namespace Velk

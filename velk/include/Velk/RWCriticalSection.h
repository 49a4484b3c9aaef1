#pragma once
// Many readers or one writer. The first reader takes the write lock for all
// readers and the last one gives it back, possibly on another thread, so the
// write lock is one that any thread may release. Readers are preferred.
#include <Velk/Export.h>
#include <Velk/CriticalSection.h>

namespace Velk {

class VELK_API RWCriticalSection {
public:
    RWCriticalSection();
    ~RWCriticalSection();

    void LockForReading();
    void UnlockFromReading();
    void LockForWriting();
    void UnlockFromWriting();

private:
    RWCriticalSection(const RWCriticalSection&) = delete;
    RWCriticalSection& operator=(const RWCriticalSection&) = delete;

    long repReadLockCount;
    CriticalSection countLock;
    void* writeLock; // a binary semaphore
};

} // namespace Velk

/*
 * Creates or opens a Win32 waitable timer and can have it call a routine when due. Set passes the
 * routine's pointer as the callback argument, and Completion casts it back and calls it with the
 * due time. The system runs that call on the thread that called Set, and only while it waits
 * alertably.
 */
#include <windows.h>
#include <Velk/WaitableTimer.h>

namespace Velk {

namespace {

HANDLE H(const WaitableTimer& t)
{
    return reinterpret_cast<HANDLE>(t.GetHandle());
}

void CALLBACK Completion(void* arg, DWORD low, DWORD high)
{
    WaitableTimerRoutine routine = reinterpret_cast<WaitableTimerRoutine>(arg);
    if (!routine) return;
    // An exception must not unwind through the system's APC dispatcher.
    try {
        Obrin::DateTime when(Obrin::TimeOffset(static_cast<int>(low), static_cast<int>(high)));
        routine(when);
    } catch (...) {}
}

} // namespace

WaitableTimer::WaitableTimer(bool manualReset, const Obrin::AnsiString& name) : SystemObject(0)
{
    // Null makes an unnamed timer; an existing name opens that timer and manualReset is ignored.
    const char* n = name.IsEmpty() ? nullptr : name.CharPointer();
    SetHandle(reinterpret_cast<Handle>(::CreateWaitableTimerA(nullptr, manualReset, n)));
}

WaitableTimer::WaitableTimer(const Obrin::AnsiString& name) : SystemObject(0)
{
    SetHandle(reinterpret_cast<Handle>(
        ::OpenWaitableTimerA(TIMER_ALL_ACCESS, FALSE, name.CharPointer())));
}

WaitableTimer::~WaitableTimer()
{
    // Closing may throw, which must not leave a destructor.
    try {
        CloseHandle();
    } catch (...) {}
}

bool WaitableTimer::Set(const Obrin::DateTime& dueTime, unsigned long period,
                        WaitableTimerRoutine routine, bool resume)
{
    // A positive due time is an absolute instant on the file-time scale.
    LARGE_INTEGER due;
    due.QuadPart = dueTime.GetOffset().GetValue();
    // period is in milliseconds, and 0 signals just once.
    return ::SetWaitableTimer(H(*this), &due, static_cast<LONG>(period),
                              routine ? Completion : nullptr, reinterpret_cast<void*>(routine),
                              resume) != FALSE;
}

// Stops the countdown but leaves a timer that is already signaled in that state.
bool WaitableTimer::Cancel()
{
    return ::CancelWaitableTimer(H(*this)) != FALSE;
}

} // namespace Velk

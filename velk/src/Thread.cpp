/*
 * Runs an overridable body, Run, on a Win32 thread and tracks its progress in state. Start creates
 * the thread, records its id, state and handle, and lets it enter Execute, which calls Run and
 * marks the end. Both the starting thread and the new one write state, so the order of steps in
 * Start matters. Terminate only raises a flag; the body has to notice it and return.
 */
#include <windows.h>
#include <Velk/Thread.h>
#include "OsCheck.h"
#include "FileTimeValues.h"

namespace Velk {

namespace {

// The system's ERROR_UNHANDLED_EXCEPTION, missing from some headers.
const unsigned long unhandledExceptionCode = 574;

HANDLE H(const Thread& t)
{
    return reinterpret_cast<HANDLE>(t.GetHandle());
}

struct PriorityPair {
    ThreadPriority ours;
    int system;
};

// SetThreadPriority and GetPriority both search this table, one by each column.
const PriorityPair priorities[] = {
    {tpAboveNormal, THREAD_PRIORITY_ABOVE_NORMAL},
    {tpBelowNormal, THREAD_PRIORITY_BELOW_NORMAL},
    {tpHighest, THREAD_PRIORITY_HIGHEST},
    {tpIdle, THREAD_PRIORITY_IDLE},
    {tpLowest, THREAD_PRIORITY_LOWEST},
    {tpNormal, THREAD_PRIORITY_NORMAL},
    {tpTimeCritical, THREAD_PRIORITY_TIME_CRITICAL},
};

void CheckStarted(const Thread& t, const char* function)
{
    VELK_CHECK(function, "GetState()!=tsThreadCreated&&GetState()!=tsThreadFinished",
               t.GetState() != tsThreadCreated && t.GetState() != tsThreadFinished);
}

} // namespace

Thread::Thread() : SystemObject(0), state(tsThreadCreated), threadId(0), terminated(true) {}

// GetCurrentThread returns a pseudo handle that means whichever thread uses it. Duplicating it
// gives a real handle that other threads can wait on and that has to be closed.
Thread::Thread(CurrentThread)
    : SystemObject(0), state(tsThreadRunning), threadId(::GetCurrentThreadId()), terminated(true)
{
    HANDLE hThread = nullptr;
    VELK_CHECK("Thread::Thread",
               "::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), "
               "::GetCurrentProcess(), &hThread, 0, false, DUPLICATE_SAME_ACCESS)",
               ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                                 &hThread, 0, FALSE, DUPLICATE_SAME_ACCESS));
    SetHandle(reinterpret_cast<Handle>(hThread));
}

// Closing the handle does not stop the thread. Execute still writes state through its pointer, so
// the object must outlive the run.
Thread::~Thread()
{
    try {
        CloseHandle();
    } catch (...) {}
}

unsigned long Thread::Run()
{
    return 0;
}

unsigned long __stdcall Thread::Execute(void* arg)
{
    Thread* thread = static_cast<Thread*>(arg);
    VELK_CHECK("Thread::Execute", "thread", thread);
    unsigned long code;
    // An exception leaving the body would end the whole program; the thread
    // ends instead, with an exit code that says why.
    try {
        code = thread->Run();
    } catch (...) {
        code = unhandledExceptionCode;
    }
    // The last access to the object from this thread.
    thread->state = tsThreadFinished;
    return code;
}

bool Thread::Start(unsigned long creationFlags)
{
    // A run in progress is not stopped; only its handle is given up.
    if (state == tsThreadRunning) CloseHandle();
    terminated = false;
    DWORD id = 0;
    // Always born suspended: the state must be set before the body can run,
    // or a body that ends at once would see its finished state overwritten.
    HANDLE h =
        ::CreateThread(nullptr, 0, &Thread::Execute, this, creationFlags | CREATE_SUSPENDED, &id);
    if (!h) {
        // No new run began, so the flag set above is taken back.
        terminated = true;
        return false;
    }
    // A handle still held (a suspended or finished run) belongs to no thread
    // we drive any more.
    if (IsValid()) {
        // A failure is swallowed because the new thread already exists, suspended; an exception
        // here would leave it so with its handle lost.
        try {
            CloseHandle();
        } catch (...) {}
    }
    threadId = id;
    state = (creationFlags & CREATE_SUSPENDED) ? tsThreadSuspended : tsThreadRunning;
    SetHandle(reinterpret_cast<Handle>(h));
    // Comes last, so the body finds id, state and handle already stored.
    if (!(creationFlags & CREATE_SUSPENDED)) ::ResumeThread(h);
    return true;
}

// With wait set, this blocks until the body returns. The body must not do that to itself, since a
// thread waiting on its own handle never wakes.
void Thread::Terminate(bool wait)
{
    if (state == tsThreadFinished) return;
    terminated = true;
    if (wait && IsValid()) ::WaitForSingleObject(H(*this), INFINITE);
}

void Thread::Exit(unsigned long exitCode)
{
    VELK_CHECK("Thread::Exit", "IsCurrentThread()", IsCurrentThread());
    if (state == tsThreadFinished) return;
    // Must come before ExitThread, which does not return.
    CloseHandle();
    ::ExitThread(exitCode);
}

bool Thread::SuspendThread()
{
    CheckStarted(*this, "Thread::SuspendThread");
    DWORD previous = ::SuspendThread(H(*this));
    if (previous == static_cast<DWORD>(-1)) return false;
    // The system counts nested suspends and returns the count from before the call, so only 0
    // means the thread was running until now.
    if (previous == 0) state = tsThreadSuspended;
    return true;
}

bool Thread::ResumeThread()
{
    CheckStarted(*this, "Thread::ResumeThread");
    DWORD previous = ::ResumeThread(H(*this));
    if (previous == static_cast<DWORD>(-1)) return false;
    // After two suspends the first resume returns 2 and the thread stays suspended; the second
    // returns 1 and it runs.
    if (previous == 1) state = tsThreadRunning;
    return true;
}

bool Thread::SetThreadPriority(ThreadPriority priority)
{
    for (const PriorityPair& p : priorities)
        if (p.ours == priority) return ::SetThreadPriority(H(*this), p.system) != FALSE;
    Detail::FailThrow("Thread::SetThreadPriority", "prior");
}

ThreadPriority Thread::GetPriority() const
{
    int system = ::GetThreadPriority(H(*this));
    for (const PriorityPair& p : priorities)
        if (p.system == system) return p.ours;
    // Reached for a level outside the table, and also when the query fails, as the system's error
    // value has no row.
    return static_cast<ThreadPriority>(0);
}

// A thread that is still running reports STILL_ACTIVE, 259. code is left alone on failure.
bool Thread::GetExitCode(unsigned long& code) const
{
    DWORD c = 0;
    if (!::GetExitCodeThread(H(*this), &c)) return false;
    code = c;
    return true;
}

bool Thread::GetTimes(Obrin::DateTime* creation, Obrin::DateTime* exit, Obrin::TimeOffset* kernel,
                      Obrin::TimeOffset* user) const
{
    FILETIME c, e, k, u;
    // The exit time is undefined until the thread has ended.
    if (!::GetThreadTimes(H(*this), &c, &e, &k, &u)) return false;
    Detail::StoreTimes(c, e, k, u, creation, exit, kernel, user);
    return true;
}

unsigned long Thread::GetCurrentThreadId()
{
    return ::GetCurrentThreadId();
}

// True when an alertable sleep was cut short by a queued call; sleeping the full time gives false.
bool Thread::Sleep(unsigned long milliseconds, bool alertable)
{
    return ::SleepEx(milliseconds, alertable) == WAIT_IO_COMPLETION;
}

} // namespace Velk

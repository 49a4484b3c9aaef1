/*
 * Couples the handle inherited from SystemObject with a thread id, a state byte and a stop flag.
 * Derived classes override Run to supply the work, and a stop is only a request that Run has to
 * notice through IsTerminated. The CurrentThread tag picks a second constructor, for a thread that
 * is already running.
 */
#pragma once
// A worker thread whose body is the virtual Run(). The library never kills
// a thread: Run polls IsTerminated() and stops on its own.
#include <Velk/Export.h>
#include <Velk/SystemObject.h>
#include <Obrin/DateTime.h>

namespace Velk {

enum ThreadState : unsigned char {
    tsThreadCreated = 1,
    tsThreadRunning = 2,
    tsThreadSuspended = 3,
    tsThreadFinished = 4
};

enum ThreadPriority : unsigned char {
    tpAboveNormal = 1,
    tpBelowNormal = 2,
    tpHighest = 3,
    tpIdle = 4,
    tpLowest = 5,
    tpNormal = 6,
    tpTimeCritical = 7
};

class VELK_API Thread : public SystemObject {
public:
    // Selects the constructor that stands for the calling thread.
    struct CurrentThread {};

    Thread();
    explicit Thread(CurrentThread);
    virtual ~Thread();

    virtual unsigned long Run();

    bool Start(unsigned long creationFlags);
    void Terminate(bool wait);
    void Exit(unsigned long exitCode);
    bool SuspendThread();
    bool ResumeThread();
    bool SetThreadPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const;
    bool GetExitCode(unsigned long& code) const;
    bool GetTimes(Obrin::DateTime* creation, Obrin::DateTime* exit, Obrin::TimeOffset* kernel,
                  Obrin::TimeOffset* user) const;

    static unsigned long GetCurrentThreadId();
    static bool Sleep(unsigned long milliseconds, bool alertable);

    ThreadState GetState() const { return static_cast<ThreadState>(state); }
    unsigned long GetThreadId() const { return threadId; }
    bool IsCurrentThread() const { return threadId == GetCurrentThreadId(); }
    bool IsTerminated() const { return terminated; }

private:
    // Two copies would hold the same handle, and closing it through one would leave the other with
    // a dead value.
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Static, since the system calls a thread entry with a single pointer and no hidden this.
    static unsigned long __stdcall Execute(void* thread);

    volatile unsigned char state;
    unsigned long threadId;
    // Volatile, so that a loop in Run that polls IsTerminated reads memory on each pass.
    volatile bool terminated;
};

} // namespace Velk

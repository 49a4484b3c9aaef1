/*
 * Checks the life of a Velk::Thread: its states, exit codes, suspension, priorities and alertable
 * waits, and the interlocked counters under contention. Small subclasses override Run to hold a
 * thread at a known point: LoopingThread polls IsTerminated, GatedThread blocks on an event, and
 * others throw or call Exit. A test starts the object, steers it through Terminate, ResumeThread
 * or the event, waits for the end and then reads the exit code. These objects live on the test's
 * stack, so the thread has to end before the test returns.
 */
#include <windows.h>
#include <gtest/gtest.h>
#include <Velk/Thread.h>
#include <Velk/Event.h>
#include <Velk/Atomic.h>
#include "helpers/check_support.h"

using Velk::Thread;

namespace {

// Loops until asked to stop, then returns 7.
class LoopingThread : public Thread {
public:
    Velk::Event started{true, false, ""};
    volatile long rounds = 0;
    unsigned long Run() override
    {
        started.Set();
        // Stopping is cooperative: Terminate only takes effect here because the loop keeps asking,
        // and the short sleep limits the delay to about one round.
        while (!IsTerminated()) {
            ++rounds;
            Thread::Sleep(1, false);
        }
        return 7;
    }
};

// Waits for a go signal, so a test can look at it while it runs.
class GatedThread : public Thread {
public:
    Velk::Event go{true, false, ""};
    unsigned long Run() override
    {
        // Run never looks at IsTerminated, so nothing but this event lets the thread finish.
        go.Wait(Velk::WaitInfinite, false);
        return 11;
    }
};

class ExitingThread : public Thread {
public:
    unsigned long Run() override
    {
        // Exit does not return, so the exit code is 21 and not the 0 below.
        Exit(21);
        return 0;
    }
};

TEST(Thread, DefaultAndCurrent)
{
    Thread t;
    EXPECT_EQ(Velk::tsThreadCreated, t.GetState());
    EXPECT_EQ(0ul, t.GetThreadId());
    // An object that was never started counts as terminated; Start clears this, as the next test
    // checks.
    EXPECT_TRUE(t.IsTerminated());
    EXPECT_FALSE(t.IsValid());
    EXPECT_CHECK_FAILS(t.SuspendThread(), "Thread::SuspendThread",
                       "GetState()!=tsThreadCreated&&GetState()!=tsThreadFinished");
    EXPECT_CHECK_FAILS(t.ResumeThread(), "Thread::ResumeThread",
                       "GetState()!=tsThreadCreated&&GetState()!=tsThreadFinished");
    // A thread can only exit itself, and t is not the calling thread.
    EXPECT_CHECK_FAILS(t.Exit(1), "Thread::Exit", "IsCurrentThread()");
    t.Terminate(true); // never started: nothing to wait for

    Thread self{Thread::CurrentThread()};
    EXPECT_EQ(Velk::tsThreadRunning, self.GetState());
    EXPECT_TRUE(self.IsCurrentThread());
    EXPECT_EQ(Thread::GetCurrentThreadId(), self.GetThreadId());
    EXPECT_TRUE(self.IsValid());
    unsigned long code = 0;
    EXPECT_TRUE(self.GetExitCode(code));
    // The system reports STILL_ACTIVE as the code of a thread that has not ended, so the call
    // succeeds even here.
    EXPECT_EQ(static_cast<unsigned long>(STILL_ACTIVE), code);
    EXPECT_EQ(Velk::tpNormal, self.GetPriority());
}

TEST(Thread, TerminateAndExitCode)
{
    LoopingThread t;
    ASSERT_TRUE(t.Start(0));
    EXPECT_FALSE(t.IsTerminated());
    EXPECT_NE(0ul, t.GetThreadId());
    EXPECT_FALSE(t.IsCurrentThread());
    // Makes sure Run has been entered, so that the 7 below comes from a loop that was really told
    // to stop.
    ASSERT_EQ(1, t.started.Wait(60000, false));
    // Passing true also waits for the end, so the state and exit code can be read straight away.
    t.Terminate(true);
    EXPECT_EQ(Velk::tsThreadFinished, t.GetState());
    unsigned long code = 0;
    EXPECT_TRUE(t.GetExitCode(code));
    EXPECT_EQ(7ul, code);
    t.Terminate(true); // finished: nothing happens
    EXPECT_CHECK_FAILS(t.SuspendThread(), "Thread::SuspendThread",
                       "GetState()!=tsThreadCreated&&GetState()!=tsThreadFinished");
    Obrin::DateTime created, exited;
    Obrin::TimeOffset kernel, user;
    EXPECT_TRUE(t.GetTimes(&created, &exited, &kernel, &user));
    EXPECT_LE(created.GetOffset().GetValue(), exited.GetOffset().GetValue());
}

TEST(Thread, BaseRunEndsAtOnceWithZero)
{
    Thread t;
    ASSERT_TRUE(t.Start(0));
    ASSERT_EQ(1, t.Wait(60000, false));
    EXPECT_EQ(Velk::tsThreadFinished, t.GetState());
    unsigned long code = 99;
    EXPECT_TRUE(t.GetExitCode(code));
    EXPECT_EQ(0ul, code);
    // A finished thread object can be started again.
    ASSERT_TRUE(t.Start(0));
    ASSERT_EQ(1, t.Wait(60000, false));
    EXPECT_EQ(Velk::tsThreadFinished, t.GetState());
}

// The exception leaves Run without a return value, so the exit code has to come from the base
// class.
class ThrowingThread : public Thread {
public:
    unsigned long Run() override { throw Obrin::Exception("CHECKC", "Test::Run", "false"); }
};

TEST(Thread, ExceptionFromRunEndsOnlyTheThread)
{
    ThrowingThread t;
    ASSERT_TRUE(t.Start(0));
    ASSERT_EQ(1, t.Wait(60000, false));
    EXPECT_EQ(Velk::tsThreadFinished, t.GetState());
    unsigned long code = 0;
    EXPECT_TRUE(t.GetExitCode(code));
    EXPECT_EQ(574ul, code);
}

TEST(Thread, SuspendedStartAndResume)
{
    GatedThread t;
    // Suspensions are counted. This start gives 1, the resume 0, two suspends 2, and two more
    // resumes 1 and then 0; the state reads as running only at 0.
    ASSERT_TRUE(t.Start(CREATE_SUSPENDED));
    EXPECT_EQ(Velk::tsThreadSuspended, t.GetState());
    ASSERT_TRUE(t.ResumeThread());
    EXPECT_EQ(Velk::tsThreadRunning, t.GetState());
    ASSERT_TRUE(t.SuspendThread());
    EXPECT_EQ(Velk::tsThreadSuspended, t.GetState());
    ASSERT_TRUE(t.SuspendThread()); // count 2: still suspended
    EXPECT_EQ(Velk::tsThreadSuspended, t.GetState());
    ASSERT_TRUE(t.ResumeThread()); // count back to 1: still suspended
    EXPECT_EQ(Velk::tsThreadSuspended, t.GetState());
    ASSERT_TRUE(t.ResumeThread());
    EXPECT_EQ(Velk::tsThreadRunning, t.GetState());
    unsigned long code = 0;
    EXPECT_TRUE(t.GetExitCode(code));
    EXPECT_EQ(static_cast<unsigned long>(STILL_ACTIVE), code);
    // The gate kept the thread alive through all the state checks; without it Run could have ended
    // during the first resume.
    t.go.Set();
    ASSERT_EQ(1, t.Wait(60000, false));
    EXPECT_TRUE(t.GetExitCode(code));
    EXPECT_EQ(11ul, code);
}

TEST(Thread, Priorities)
{
    GatedThread t;
    ASSERT_TRUE(t.Start(0));
    // Caught by hand because the exception carries "THROW" as its kind, and all three of its
    // fields are compared.
    try {
        t.SetThreadPriority(static_cast<Velk::ThreadPriority>(0));
        ADD_FAILURE() << "no exception";
    } catch (const Obrin::Exception& e) {
        EXPECT_STREQ("THROW", e.Check);
        EXPECT_STREQ("Thread::SetThreadPriority", e.Function);
        EXPECT_STREQ("prior", e.Condition);
    }
    // 0 and 8 are both refused, while the six named priorities below must each read back
    // unchanged.
    EXPECT_THROW(t.SetThreadPriority(static_cast<Velk::ThreadPriority>(8)), Obrin::Exception);
    const Velk::ThreadPriority all[] = {Velk::tpAboveNormal, Velk::tpBelowNormal, Velk::tpHighest,
                                        Velk::tpLowest,      Velk::tpIdle,        Velk::tpNormal};
    for (Velk::ThreadPriority p : all) {
        EXPECT_TRUE(t.SetThreadPriority(p)) << int(p);
        EXPECT_EQ(p, t.GetPriority());
    }
    // Must come before Terminate(true), which would otherwise wait for a thread that is blocked on
    // its gate.
    t.go.Set();
    t.Terminate(true);
}

TEST(Thread, ExitEndsTheThreadWithItsCode)
{
    ExitingThread t;
    // Started suspended so that the handle can be duplicated before Run calls Exit and closes it.
    ASSERT_TRUE(t.Start(CREATE_SUSPENDED));
    // Exit closes the object's handle, so wait on a handle of our own.
    HANDLE h = nullptr;
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), t.GetHandle(), ::GetCurrentProcess(), &h,
                                  0, FALSE, DUPLICATE_SAME_ACCESS));
    t.ResumeThread();
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(h, 60000));
    DWORD code = 0;
    EXPECT_TRUE(::GetExitCodeThread(h, &code));
    EXPECT_EQ(21u, code);
    ::CloseHandle(h);
    EXPECT_FALSE(t.IsValid());
}

// The argument is the address of a counter on the caller's stack. The call runs on that same
// thread, so a plain increment is enough, but the counter must still exist when a queued call
// finally runs.
void CALLBACK CountApc(ULONG_PTR arg)
{
    ++*reinterpret_cast<long*>(arg);
}

TEST(Thread, ApcEndsAnAlertableSleepOrWait)
{
    long calls = 0;
    ASSERT_TRUE(
        ::QueueUserAPC(CountApc, ::GetCurrentThread(), reinterpret_cast<ULONG_PTR>(&calls)));
    // True means that a queued call ended the sleep early; with the queue empty, the next sleep
    // runs out and gives false.
    EXPECT_TRUE(Thread::Sleep(60000, true));
    EXPECT_EQ(1, calls);
    EXPECT_FALSE(Thread::Sleep(10, true));
    // Not alertable: the queued call waits and the sleep runs its time.
    ASSERT_TRUE(
        ::QueueUserAPC(CountApc, ::GetCurrentThread(), reinterpret_cast<ULONG_PTR>(&calls)));
    EXPECT_FALSE(Thread::Sleep(1, false));
    EXPECT_EQ(1, calls);
    Velk::Event never(true, false, "");
    // The call left pending by the sleep that was not alertable runs here and ends the endless
    // wait. 3 is the result for that case, and the event itself was never set.
    EXPECT_EQ(3, never.Wait(Velk::WaitInfinite, true));
    EXPECT_EQ(2, calls);
}

// Four threads, each adding 1000 times; and the same taken back.
class CountingThread : public Thread {
public:
    // Borrowed from the test and shared by all four threads, so it must be set before the thread
    // is resumed and changed only through the interlocked calls.
    long* value = nullptr;
    bool up = true;
    unsigned long Run() override
    {
        for (int i = 0; i < 1000; ++i)
            up ? Velk::InterlockedIncrement(*value) : Velk::InterlockedDecrement(*value);
        return 0;
    }
};

TEST(Atomic, FourThreadsCountExactly)
{
    long value = 0;
    EXPECT_EQ(1, Velk::InterlockedIncrement(value));
    EXPECT_EQ(0, Velk::InterlockedDecrement(value));
    // The first pass goes from 0 to 4 x 1000 = 4000. The second starts from that value and takes
    // the same amount off, ending at 0; a lost update in either pass would show.
    for (bool up : {true, false}) {
        CountingThread t[4];
        for (CountingThread& c : t) {
            c.value = &value;
            c.up = up;
            // All four are created suspended and released together below, so that their loops are
            // likely to overlap.
            ASSERT_TRUE(c.Start(CREATE_SUSPENDED));
        }
        for (CountingThread& c : t) c.ResumeThread();
        // Derived threads add data, so each is waited on alone.
        for (CountingThread& c : t) ASSERT_EQ(1, c.Wait(60000, false));
        EXPECT_EQ(up ? 4000 : 0, value);
    }
}

} // namespace

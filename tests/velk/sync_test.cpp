/*
 * Checks the Velk locks, events and timers against real threads. Spawn runs a lambda on a
 * heap-allocated FnThread, and the lambda's result comes back as the thread's exit code, read
 * after the wait and before the object is deleted. Wait results are compared as numbers: 1 when
 * the object was signalled or acquired, 4 when the time ran out. Events put the threads in a known
 * order; waits of 60000 bound a hang, while waits of 100 or 0 show that something has not
 * happened.
 */
#include <windows.h>
#include <gtest/gtest.h>
#include <Velk/CriticalSection.h>
#include <Velk/RWCriticalSection.h>
#include <Velk/Mutex.h>
#include <Velk/Semaphore.h>
#include <Velk/Event.h>
#include <Velk/WaitableTimer.h>
#include <Velk/Thread.h>
#include "helpers/check_support.h"

using Velk::Thread;

namespace {

// Runs a function object on a thread of its own.
template <typename F>
class FnThread : public Thread {
public:
    explicit FnThread(F f) : f(f) {}
    unsigned long Run() override { return f(); }

private:
    // Held by value, but the lambdas capture test locals by reference, so those locals must
    // outlive the thread.
    F f;
};

// The caller owns the returned object and must wait for the thread before deleting it. The thread
// may already be running, or done, when this returns.
template <typename F>
FnThread<F>* Spawn(F f)
{
    FnThread<F>* t = new FnThread<F>(f);
    EXPECT_TRUE(t->Start(0));
    return t;
}

// The object is gone afterwards, so a test that wants the exit code waits and deletes by hand
// instead.
template <typename T>
void Join(T* t)
{
    EXPECT_EQ(1, t->Wait(60000, false));
    delete t;
}

TEST(CriticalSection, TryEnterFromAnotherThread)
{
    Velk::CriticalSection cs;
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter()); // recursive for the owner
    // Entered twice and left once: the count goes from 2 to 1, so this thread still owns the
    // section.
    cs.Leave();
    auto* t = Spawn([&cs]() -> unsigned long { return cs.TryEnter() ? 1 : 0; });
    ASSERT_EQ(1, t->Wait(60000, false));
    // Neither lambda returns 5, so an exit code that was never written fails the comparison.
    unsigned long code = 5;
    t->GetExitCode(code);
    EXPECT_EQ(0ul, code);
    delete t;
    cs.Leave();
    auto* u = Spawn([&cs]() -> unsigned long {
        if (!cs.TryEnter()) return 0;
        cs.Leave();
        return 1;
    });
    ASSERT_EQ(1, u->Wait(60000, false));
    u->GetExitCode(code);
    EXPECT_EQ(1ul, code);
    delete u;
}

TEST(CriticalSection, LockGuardHoldsForItsScope)
{
    Velk::CriticalSection cs;
    unsigned long code = 5;
    {
        Velk::CriticalSection::Lock lock(cs);
        // The probe needs another thread, since TryEnter by the owner would succeed recursively.
        auto* t = Spawn([&cs]() -> unsigned long { return cs.TryEnter() ? 1 : 0; });
        ASSERT_EQ(1, t->Wait(60000, false));
        t->GetExitCode(code);
        EXPECT_EQ(0ul, code);
        delete t;
    }
    auto* t = Spawn([&cs]() -> unsigned long {
        bool ok = cs.TryEnter();
        if (ok) cs.Leave();
        return ok ? 1 : 0;
    });
    ASSERT_EQ(1, t->Wait(60000, false));
    t->GetExitCode(code);
    EXPECT_EQ(1ul, code);
    delete t;
}

TEST(RWCriticalSection, ReadersShareAWriterWaits)
{
    Velk::RWCriticalSection rw;
    // Manual reset keeps an event signalled once set, so a thread that reaches its wait late still
    // gets through.
    Velk::Event readerIn(true, false, ""), releaseReader(true, false, "");
    Velk::Event writerIn(true, false, "");
    rw.LockForReading();
    // A second reader gets in while the first holds its lock.
    auto* reader = Spawn([&]() -> unsigned long {
        rw.LockForReading();
        readerIn.Set();
        releaseReader.Wait(Velk::WaitInfinite, false);
        // Released by a thread other than the one that took the write lock
        // on behalf of the readers.
        rw.UnlockFromReading();
        return 0;
    });
    // Before this returns the second reader may not hold its lock yet, and the checks on the
    // writer would prove nothing.
    ASSERT_EQ(1, readerIn.Wait(60000, false));
    auto* writer = Spawn([&]() -> unsigned long {
        rw.LockForWriting();
        writerIn.Set();
        rw.UnlockFromWriting();
        return 0;
    });
    // Both readers hold the lock: the writer cannot be in.
    EXPECT_EQ(4, writerIn.Wait(100, false));
    // Takes the read locks from 2 to 1; the remaining reader must still keep the writer out.
    rw.UnlockFromReading();
    EXPECT_EQ(4, writerIn.Wait(100, false));
    // Lets the last reader unlock, which is what admits the writer.
    releaseReader.Set();
    EXPECT_EQ(1, writerIn.Wait(60000, false));
    Join(reader);
    Join(writer);
    // Free again: a writer gets in at once, and readers wait for it.
    rw.LockForWriting();
    Velk::Event readerDone(true, false, "");
    auto* late = Spawn([&]() -> unsigned long {
        rw.LockForReading();
        readerDone.Set();
        rw.UnlockFromReading();
        return 0;
    });
    EXPECT_EQ(4, readerDone.Wait(100, false));
    rw.UnlockFromWriting();
    EXPECT_EQ(1, readerDone.Wait(60000, false));
    Join(late);
}

TEST(RWCriticalSection, UnlockWithoutReadLockRaises)
{
    Velk::RWCriticalSection rw;
    EXPECT_CHECK_FAILS(rw.UnlockFromReading(), "RWCriticalSection::UnlockFromReading",
                       "repReadLockCount");
    // The failed check left the lock usable.
    rw.LockForWriting();
    rw.UnlockFromWriting();
    rw.LockForReading();
    rw.UnlockFromReading();
}

TEST(Mutex, NamedTwiceIsOneMutex)
{
    Obrin::AnsiString name = VelkTest::UniqueName("VelkMutex").c_str();
    Velk::Mutex a(false, name);
    Velk::Mutex b(false, name);
    ASSERT_TRUE(a.IsValid());
    ASSERT_TRUE(b.IsValid());
    EXPECT_NE(a.GetHandle(), b.GetHandle());
    // Creating a mutex under an existing name succeeds and reports that through the last error, so
    // this must be read before another system call can replace it.
    EXPECT_EQ(ERROR_ALREADY_EXISTS, ::GetLastError());
    Velk::Mutex c(name);
    EXPECT_TRUE(c.IsValid());
    // Makes this thread the owner. The probe must run elsewhere, because the owner could take the
    // mutex again through either handle.
    ASSERT_EQ(1, a.Wait(0, false));
    // Owned through a: another thread cannot take it through b.
    auto* t =
        Spawn([&b]() -> unsigned long { return static_cast<unsigned long>(b.Wait(0, false)); });
    ASSERT_EQ(1, t->Wait(60000, false));
    unsigned long code = 0;
    t->GetExitCode(code);
    EXPECT_EQ(4ul, code);
    delete t;
    // One wait allows one release; the second fails because the thread no longer owns the mutex.
    EXPECT_TRUE(a.Release());
    EXPECT_FALSE(a.Release());
    EXPECT_EQ(static_cast<unsigned long>(ERROR_NOT_OWNER), Velk::SysErrorInfo::GetError());
}

TEST(Mutex, OpenMissingAndDefault)
{
    Velk::Mutex none;
    EXPECT_EQ(nullptr, none.GetHandle());
    EXPECT_FALSE(none.Open(VelkTest::UniqueName("VelkNoMutex").c_str()));
    // Opening by name in the constructor raises when the name does not exist, whereas Semaphore
    // and WaitableTimer just leave an invalid object.
    EXPECT_CHECK_FAILS(
        Velk::Mutex m(Obrin::AnsiString(VelkTest::UniqueName("VelkNoMutex").c_str())),
        "Mutex::Mutex", "Open(name)");
    // Created as already owned, so Release succeeds without a Wait before it.
    Velk::Mutex owned(true, "");
    ASSERT_TRUE(owned.IsValid());
    EXPECT_TRUE(owned.Release());
    EXPECT_TRUE(owned.Create(false, ""));
}

TEST(Semaphore, CountsAndNames)
{
    Obrin::AnsiString name = VelkTest::UniqueName("VelkSem").c_str();
    Velk::Semaphore s(1, 3, name);
    ASSERT_TRUE(s.IsValid());
    Velk::Semaphore again(name);
    ASSERT_TRUE(again.IsValid());
    // The count runs 1 to 0 here, the next wait times out at 0, Release(2) makes it 2 and reports
    // 0 as the previous count, and Release(1) brings it to the maximum of 3.
    EXPECT_EQ(1, s.Wait(0, false));
    EXPECT_EQ(4, again.Wait(0, false));
    unsigned long previous = 99;
    EXPECT_TRUE(again.Release(2, &previous));
    EXPECT_EQ(0ul, previous);
    EXPECT_TRUE(s.Release(1, nullptr));
    EXPECT_FALSE(s.Release(1, &previous)); // beyond the maximum of 3
    EXPECT_EQ(static_cast<unsigned long>(ERROR_TOO_MANY_POSTS), Velk::SysErrorInfo::GetError());
    Velk::Semaphore missing(VelkTest::UniqueName("VelkNoSem").c_str());
    EXPECT_FALSE(missing.IsValid());
    // The system refuses an initial count of 2 above a maximum of 1.
    Velk::Semaphore bad(2, 1, "");
    EXPECT_FALSE(bad.IsValid());
}

TEST(Event, ManualAndAutoReset)
{
    Obrin::AnsiString name = VelkTest::UniqueName("VelkEvent").c_str();
    Velk::Event manual(true, false, name);
    EXPECT_EQ(4, manual.Wait(0, false));
    ASSERT_TRUE(manual.Set());
    EXPECT_EQ(1, manual.Wait(0, false));
    EXPECT_EQ(1, manual.Wait(0, false));
    // The name already exists, so this opens the same event; its initial state of false is ignored
    // and the event is still set.
    Velk::Event same(true, false, name);
    EXPECT_EQ(1, same.Wait(0, false));
    ASSERT_TRUE(same.Reset());
    EXPECT_EQ(4, manual.Wait(0, false));
    EXPECT_TRUE(manual.Pulse()); // nobody waits: nothing stays signalled
    EXPECT_EQ(4, manual.Wait(0, false));

    Velk::Event autoReset(false, false, "");
    ASSERT_TRUE(autoReset.Set());
    EXPECT_EQ(1, autoReset.Wait(0, false));
    // The wait before this one consumed the signal, as an auto-reset event lets one wait through
    // per Set.
    EXPECT_EQ(4, autoReset.Wait(0, false));
    Velk::Event initiallySet(false, true, "");
    EXPECT_EQ(1, initiallySet.Wait(0, false));
}

// The members are static because the routine is a plain function that gets the time and no
// context. It runs on the thread that set the timer, during that thread's alertable wait, so the
// counters need no locking.
struct TimerRecord {
    static long calls;
    static long long when;
    static void Routine(const Obrin::DateTime& t)
    {
        ++calls;
        when = t.GetOffset().GetValue();
    }
};
long TimerRecord::calls = 0;
long long TimerRecord::when = 0;

TEST(WaitableTimer, CompletionRoutineRunsInAnAlertableWait)
{
    Obrin::AnsiString name = VelkTest::UniqueName("VelkTimer").c_str();
    Velk::WaitableTimer timer(true, name);
    ASSERT_TRUE(timer.IsValid());
    Velk::WaitableTimer opened(name);
    EXPECT_TRUE(opened.IsValid());
    Obrin::DateTime due(Obrin::TimeOffset(static_cast<long long>(
        Obrin::DateTime::CurrentDateTime().GetOffset().GetValue() + 2 * 10000000LL)));
    TimerRecord::calls = 0;
    ASSERT_TRUE(timer.Set(due, 0, &TimerRecord::Routine, false));
    // An alertable sleep ends when the routine has run.
    while (TimerRecord::calls == 0) ASSERT_TRUE(Thread::Sleep(60000, true));
    EXPECT_EQ(1, TimerRecord::calls);
    EXPECT_GE(TimerRecord::when, due.GetOffset().GetValue());
    // The timer was created with manual reset, so it is still signalled after firing, and the
    // second handle sees it.
    EXPECT_EQ(1, opened.Wait(0, false));
    EXPECT_TRUE(timer.Cancel());
}

TEST(WaitableTimer, WithoutRoutineSignalsAndCancels)
{
    Velk::WaitableTimer timer(false, "");
    Obrin::DateTime past(Obrin::TimeOffset(static_cast<long long>(
        Obrin::DateTime::CurrentDateTime().GetOffset().GetValue() - 10000000LL)));
    // A due time already past signals the timer at once.
    ASSERT_TRUE(timer.Set(past, 0, nullptr, false));
    EXPECT_EQ(1, timer.Wait(60000, false));
    Obrin::DateTime later(Obrin::TimeOffset(static_cast<long long>(
        Obrin::DateTime::CurrentDateTime().GetOffset().GetValue() + 3600 * 10000000LL)));
    // Setting the timer again makes it unsignalled. Cancel does not change that state, so the last
    // wait must time out.
    ASSERT_TRUE(timer.Set(later, 0, nullptr, false));
    EXPECT_TRUE(timer.Cancel());
    EXPECT_EQ(4, timer.Wait(0, false));
    Velk::WaitableTimer missing(VelkTest::UniqueName("VelkNoTimer").c_str());
    EXPECT_FALSE(missing.IsValid());
}

} // namespace

// Owned handles, the last-error code, and waits on events and mutexes.
#include <Velk/Event.h>
#include <Velk/File.h>
#include <Velk/Mutex.h>
#include <Velk/Semaphore.h>
#include <Velk/SysErrorInfo.h>
#include <Velk/SystemObject.h>
#include <Velk/WaitableTimer.h>

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "exception_expect.h"

namespace {

using velktest::Str;

// The handle owner alone over a system event, so that its own closing and
// destructor are tested apart from any class derived from it.
class RawEvent : public Velk::SystemObject {
public:
    // The base starts with NullHandle() because the event is made only in the body. SetHandle
    // closes nothing it replaces, so there must be no real handle to lose here.
    explicit RawEvent(bool signalled = false) : SystemObject(Velk::NullHandle())
    {
        // Manual reset: a successful wait does not use up the signal, so tests may wait on the
        // event repeatedly.
        SetHandle(CreateEventA(0, TRUE, signalled ? TRUE : FALSE, 0));
    }
};

TEST(SysErrorInfo, SetGetClear)
{
    Velk::SysErrorInfo::SetError(1234);
    EXPECT_EQ(Velk::SysErrorInfo::GetError(), 1234u);
    EXPECT_EQ(GetLastError(), 1234u);
    Velk::SysErrorInfo::ClearError();
    EXPECT_EQ(Velk::SysErrorInfo::GetError(), 0u);
}

TEST(SysErrorInfo, MessagesAreTheSystemsOwn)
{
    // The expected text is fetched from Windows at run time, so the comparison holds in whatever
    // language the system uses.
    std::string text = Str(Velk::SysErrorInfo::GetErrorMessage(ERROR_FILE_NOT_FOUND));
    char expected[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0,
                   ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), expected,
                   sizeof expected, 0);
    // Must stop the test here: with fewer than two characters, size() - 2 below would wrap round
    // and substr would throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // An application-defined code has no system text.
    EXPECT_EQ(Str(Velk::SysErrorInfo::GetErrorMessage(0x2000ABCDu)), "");
}

// What counts as invalid depends on the class: a File starts with INVALID_HANDLE_VALUE, a Mutex
// with null. Code that tests for only one of the two would misjudge the other, so IsValid is the
// question to ask.
TEST(SystemObject, StartsInvalidWithTheClassValue)
{
    Velk::File file;
    EXPECT_EQ(file.GetHandle(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(file.IsValid());
    Velk::Mutex mutex;
    EXPECT_EQ(mutex.GetHandle(), static_cast<HANDLE>(0));
    EXPECT_FALSE(mutex.IsValid());
    RawEvent event;
    EXPECT_TRUE(event.IsValid());
    event.CloseHandle();
    EXPECT_EQ(event.GetHandle(), static_cast<HANDLE>(0));
    EXPECT_FALSE(event.IsValid());
    event.CloseHandle(); // already closed: nothing happens, nothing raises
    EXPECT_FALSE(event.IsValid());
}

TEST(SystemObject, SetHandleDoesNotCloseTheOldOne)
{
    RawEvent event(true);
    // Kept aside because SetHandle below makes the object forget it; from then on the test itself
    // has to close it.
    HANDLE first = event.GetHandle();
    HANDLE second = CreateEventA(0, TRUE, FALSE, 0);
    event.SetHandle(second);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0); // still open
    EXPECT_TRUE(CloseHandle(first));
    event.CloseHandle();
    // No handle may be opened between the two closes: Windows could reuse the value, and this call
    // would then close a stranger's handle and succeed.
    EXPECT_FALSE(CloseHandle(second)); // the owner closed it
}

TEST(SystemObject, RefusedCloseRaisesAndKeepsTheHandle)
{
    RawEvent event;
    HANDLE real = event.GetHandle();
    // A value that no open handle of this process is expected to have, so that Windows refuses to
    // close it.
    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7FF0));
    event.SetHandle(bogus);
    EXPECT_TRUE(FailsCheck([&] { event.CloseHandle(); }, "SystemObject::CloseHandle",
                           "::CloseHandle(GetHandle())"));
    EXPECT_EQ(event.GetHandle(), bogus);
    // Gives the real handle back, so that the destructor closes the event and does not meet the
    // bogus value.
    event.SetHandle(real);
}

TEST(SystemObject, DestructorKeepsTheCallersLastError)
{
    {
        RawEvent event;
        // Set as the last step in the block, so the destructor is the only thing that runs between
        // this and the check.
        SetLastError(ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// One system wait result and the library code it must become.
struct Translation {
    unsigned long system;
    int code;
};

// Signalled indices move up by one, so index 1 gives 2. Abandoned ones keep their 0x80 base and
// move up as well: WAIT_ABANDONED_0 + 2 is 0x82 and gives 0x83. A failure becomes 0, which leaves
// every success non-zero.
const Translation translations[] = {
    {WAIT_OBJECT_0, 1},       {WAIT_OBJECT_0 + 1, 2},
    {WAIT_ABANDONED_0, 0x81}, {WAIT_ABANDONED_0 + 2, 0x83},
    {WAIT_IO_COMPLETION, 3},  {WAIT_TIMEOUT, 4},
    {WAIT_FAILED, 0},
};

TEST(SystemObject, WaitResultTranslation)
{
    for (const Translation& t : translations)
        EXPECT_EQ(Velk::SystemObject::TranslateWaitResult(t.system), t.code)
            << std::hex << t.system;
}

// Waits on the library's own events; an array of them goes to the
// multi-object wait, which steps through it by SystemObject.
static_assert(sizeof(Velk::Event) == sizeof(Velk::SystemObject), "an Event adds no data");
// Arrays of mutexes go to the multi-object wait too, in the abandoned-mutex test below.
static_assert(sizeof(Velk::Mutex) == sizeof(Velk::SystemObject), "a Mutex adds no data");
static_assert(sizeof(Velk::Semaphore) == sizeof(Velk::SystemObject), "a Semaphore adds no data");
static_assert(sizeof(Velk::WaitableTimer) == sizeof(Velk::SystemObject),
              "a WaitableTimer adds no data");

TEST(SystemObject, SingleWaits)
{
    Velk::Event event(true, false, "");
    ASSERT_TRUE(event.IsValid());
    EXPECT_EQ(event.Wait(0, false), Velk::wrTimeout);
    ASSERT_TRUE(event.Set());
    EXPECT_EQ(event.Wait(0, false), Velk::wrSignalled);
    // The earlier wait did not reset the event, so even an endless wait returns at once.
    EXPECT_EQ(event.Wait(Velk::WaitInfinite, false), Velk::wrSignalled);
    event.CloseHandle();
    // After the close the wait is made on a null handle, and the system's own error code must come
    // through.
    EXPECT_EQ(event.Wait(0, false), Velk::wrFailed);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The argument is the address of a bool in the queuing test, so that variable must still exist
// when the APC runs.
void CALLBACK NoteApc(ULONG_PTR flag)
{
    *reinterpret_cast<bool*>(flag) = true;
}

TEST(SystemObject, AlertableWaitEndsWithAnApc)
{
    Velk::Event event(true, false, "");
    bool ran = false;
    // Queued to this same thread before it waits. The pending APC is what ends the infinite wait
    // below; without the alertable flag that wait would never return.
    ASSERT_TRUE(QueueUserAPC(NoteApc, GetCurrentThread(), reinterpret_cast<ULONG_PTR>(&ran)));
    EXPECT_EQ(event.Wait(Velk::WaitInfinite, true), Velk::wrIoCompletion);
    EXPECT_TRUE(ran);
    // The same APC does not end a wait that is not alertable; it waits for
    // the next alertable one.
    ran = false;
    ASSERT_TRUE(QueueUserAPC(NoteApc, GetCurrentThread(), reinterpret_cast<ULONG_PTR>(&ran)));
    EXPECT_EQ(event.Wait(0, false), Velk::wrTimeout);
    EXPECT_FALSE(ran);
    // Also drains the queue: an APC left pending would write to ran after the test had returned.
    EXPECT_EQ(event.Wait(0, true), Velk::wrIoCompletion);
    EXPECT_TRUE(ran);
}

TEST(SystemObject, MultiObjectWaitGivesTheIndexPlusOne)
{
    for (int signalled = 0; signalled < 4; ++signalled) {
        // New events on each turn, because they are manual reset and the one set before would stay
        // signalled.
        Velk::Event events[4] = {
            {true, false, ""}, {true, false, ""}, {true, false, ""}, {true, false, ""}};
        Velk::Event caller(true, true, ""); // signalled, but takes no part
        ASSERT_TRUE(events[signalled].Set());
        // Indices 2 and 3 give 3 and 4, the same codes as an APC and a time-out.
        EXPECT_EQ(caller.Wait(events, 4, false, 0, false), signalled + 1) << signalled;
    }
    Velk::Event none[3] = {{true, false, ""}, {true, false, ""}, {true, false, ""}};
    EXPECT_EQ(none[0].Wait(none, 3, false, 0, false), Velk::wrTimeout);
    // The lowest signalled index wins.
    ASSERT_TRUE(none[2].Set());
    ASSERT_TRUE(none[1].Set());
    // Events 1 and 2 are both set; the lower index 1 gives 1 + 1 = 2.
    EXPECT_EQ(none[0].Wait(none, 3, false, 0, false), 2);
}

TEST(SystemObject, MultiObjectWaitForAll)
{
    Velk::Event events[2] = {{true, false, ""}, {true, false, ""}};
    ASSERT_TRUE(events[0].Set());
    // One of two is not enough. The time-out leaves event 0 signalled, so setting event 1
    // completes the pair.
    EXPECT_EQ(events[0].Wait(events, 2, true, 0, false), Velk::wrTimeout);
    ASSERT_TRUE(events[1].Set());
    EXPECT_EQ(events[0].Wait(events, 2, true, 0, false), Velk::wrSignalled);
    // One closed handle makes the whole wait fail, although event 0 is still signalled.
    events[1].CloseHandle();
    EXPECT_EQ(events[0].Wait(events, 2, true, 0, false), Velk::wrFailed);
}

TEST(SystemObject, MultiObjectWaitWithoutObjects)
{
    // Signalled on purpose: if a null array fell back to the caller's own handle, the result would
    // be signalled and not failed.
    Velk::Event caller(true, true, "");
    EXPECT_EQ(caller.Wait(static_cast<const Velk::SystemObject*>(0), 2, false, 0, false),
              Velk::wrFailed);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(caller.Wait(static_cast<const Velk::SystemObject*>(0), 0, false, 0, false),
              Velk::wrFailed);
}

// A thread that takes a mutex and ends without releasing it.
DWORD WINAPI AbandonMutex(void* handle)
{
    // The thread ends as soon as it owns the mutex, and that makes Windows mark it abandoned. The
    // wait result merely serves as the exit code.
    return WaitForSingleObject(static_cast<HANDLE>(handle), INFINITE);
}

// A thread that holds a mutex until an event is set.
struct Holder {
    HANDLE mutex;
    // Set by the thread once it owns the mutex.
    HANDLE taken;
    // Set by the test when the thread may let go.
    HANDLE release;
};

// The Holder stays with the starting test and is read until the thread ends, so it must outlive
// the thread. The order matters: taken is set only after the mutex is owned, so whoever sees it
// can rely on the mutex being held.
DWORD WINAPI HoldMutex(void* p)
{
    Holder& h = *static_cast<Holder*>(p);
    WaitForSingleObject(h.mutex, INFINITE);
    SetEvent(h.taken);
    WaitForSingleObject(h.release, INFINITE);
    // Without this the thread's end would leave the mutex abandoned.
    ReleaseMutex(h.mutex);
    return 0;
}

// Returns only after the thread has ended or a minute has passed. Callers depend on that: a mutex
// is abandoned only once its owner is gone.
void RunToEnd(LPTHREAD_START_ROUTINE body, void* argument)
{
    HANDLE thread = CreateThread(0, 0, body, argument, 0, 0);
    ASSERT_NE(thread, static_cast<HANDLE>(0));
    EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    CloseHandle(thread);
}

TEST(SystemObject, AbandonedMutexesGive0x81PlusTheIndex)
{
    {
        Velk::Mutex single;
        ASSERT_TRUE(single.Create(false, ""));
        RunToEnd(AbandonMutex, single.GetHandle());
        // An abandoned mutex still passes to the waiter, which is why Release succeeds on the next
        // line.
        EXPECT_EQ(single.Wait(0, false), Velk::wrAbandoned);
        EXPECT_TRUE(single.Release());
    }

    // Mutex 0 is held by a live thread, mutex 1 was abandoned.
    Velk::Mutex mutexes[2];
    ASSERT_TRUE(mutexes[0].Create(false, ""));
    ASSERT_TRUE(mutexes[1].Create(false, ""));
    Velk::Event taken(true, false, ""), release(true, false, "");
    Holder holder = {mutexes[0].GetHandle(), taken.GetHandle(), release.GetHandle()};
    HANDLE thread = CreateThread(0, 0, HoldMutex, &holder, 0, 0);
    ASSERT_NE(thread, static_cast<HANDLE>(0));
    // Makes sure mutex 0 is really held; otherwise the wait below could take it and report index
    // 0.
    ASSERT_EQ(taken.Wait(60000, false), Velk::wrSignalled);
    RunToEnd(AbandonMutex, mutexes[1].GetHandle());
    // Index 1 is abandoned: 0x80 + 1 is 0x81, plus one gives 0x82. The signalled event taken only
    // lends its method and is not part of the wait.
    EXPECT_EQ(taken.Wait(mutexes, 2, false, 0, false), 0x82);
    EXPECT_TRUE(mutexes[1].Release());
    // The holder must finish before the structure on this stack frame goes away.
    ASSERT_TRUE(release.Set());
    EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    CloseHandle(thread);
}

} // namespace

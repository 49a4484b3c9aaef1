// Owned handles, the last-error code and waits on raw event handles.
#include <Velk/File.h>
#include <Velk/SysErrorInfo.h>
#include <Velk/SystemObject.h>

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace {

using velktest::Str;

// An event of the system behind the library's handle owner.
class RawEvent : public Velk::SystemObject {
public:
    explicit RawEvent(bool signalled = false) : SystemObject(Velk::NullHandle())
    {
        SetHandle(CreateEventA(0, TRUE, signalled ? TRUE : FALSE, 0));
    }
    void Signal() { SetEvent(GetHandle()); }
};

static_assert(sizeof(RawEvent) == sizeof(Velk::SystemObject), "the multi-object wait steps by SystemObject");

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
    std::string text = Str(Velk::SysErrorInfo::GetErrorMessage(ERROR_FILE_NOT_FOUND));
    char expected[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0, ERROR_FILE_NOT_FOUND,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), expected, sizeof expected, 0);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // An application-defined code has no system text.
    EXPECT_EQ(Str(Velk::SysErrorInfo::GetErrorMessage(0x2000ABCDu)), "");
}

TEST(SystemObject, StartsInvalidWithTheClassValue)
{
    Velk::File file;
    EXPECT_EQ(file.GetHandle(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(file.IsValid());
    RawEvent event;
    EXPECT_TRUE(event.IsValid());
    event.CloseHandle();
    EXPECT_EQ(event.GetHandle(), static_cast<HANDLE>(0));
    EXPECT_FALSE(event.IsValid());
    event.CloseHandle();  // already closed: nothing happens, nothing raises
    EXPECT_FALSE(event.IsValid());
}

TEST(SystemObject, SetHandleDoesNotCloseTheOldOne)
{
    RawEvent event(true);
    HANDLE first = event.GetHandle();
    HANDLE second = CreateEventA(0, TRUE, FALSE, 0);
    event.SetHandle(second);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);  // still open
    EXPECT_TRUE(CloseHandle(first));
    event.CloseHandle();
    EXPECT_FALSE(CloseHandle(second));  // the owner closed it
}

TEST(SystemObject, RefusedCloseRaisesAndKeepsTheHandle)
{
    RawEvent event;
    HANDLE real = event.GetHandle();
    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7FF0));
    event.SetHandle(bogus);
    velktest::ExpectCheckC([&] { event.CloseHandle(); }, "SystemObject::CloseHandle", "::CloseHandle(GetHandle())");
    EXPECT_EQ(event.GetHandle(), bogus);
    event.SetHandle(real);
}

TEST(SystemObject, DestructorKeepsTheCallersLastError)
{
    {
        RawEvent event;
        SetLastError(ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

struct Translation {
    unsigned long system;
    int code;
};

const Translation translations[] = {
    {WAIT_OBJECT_0, 1},       {WAIT_OBJECT_0 + 1, 2}, {WAIT_ABANDONED_0, 0x81}, {WAIT_ABANDONED_0 + 2, 0x83},
    {WAIT_IO_COMPLETION, 3},  {WAIT_TIMEOUT, 4},      {WAIT_FAILED, 0},
};

TEST(SystemObject, WaitResultTranslation)
{
    for (const Translation& t : translations)
        EXPECT_EQ(Velk::SystemObject::TranslateWaitResult(t.system), t.code) << std::hex << t.system;
}

TEST(SystemObject, SingleWaits)
{
    RawEvent event;
    EXPECT_EQ(event.Wait(0, false), Velk::wrTimeout);
    event.Signal();
    EXPECT_EQ(event.Wait(0, false), Velk::wrSignalled);
    event.CloseHandle();
    EXPECT_EQ(event.Wait(0, false), Velk::wrFailed);
}

void CALLBACK NoteApc(ULONG_PTR flag) { *reinterpret_cast<bool*>(flag) = true; }

TEST(SystemObject, AlertableWaitEndsWithAnApc)
{
    RawEvent event;
    bool ran = false;
    ASSERT_TRUE(QueueUserAPC(NoteApc, GetCurrentThread(), reinterpret_cast<ULONG_PTR>(&ran)));
    EXPECT_EQ(event.Wait(Velk::WaitInfinite, true), Velk::wrIoCompletion);
    EXPECT_TRUE(ran);
}

TEST(SystemObject, MultiObjectWaitGivesTheIndexPlusOne)
{
    for (int signalled = 0; signalled < 4; ++signalled) {
        RawEvent events[4];
        RawEvent caller(true);  // signalled, but takes no part
        events[signalled].Signal();
        // Indices 2 and 3 give 3 and 4, the same codes as an APC and a time-out.
        EXPECT_EQ(caller.Wait(events, 4, false, 0, false), signalled + 1) << signalled;
    }
    RawEvent none[3];
    EXPECT_EQ(none[0].Wait(none, 3, false, 0, false), Velk::wrTimeout);
}

TEST(SystemObject, MultiObjectWaitForAll)
{
    RawEvent events[2];
    events[0].Signal();
    EXPECT_EQ(events[0].Wait(events, 2, true, 0, false), Velk::wrTimeout);
    events[1].Signal();
    EXPECT_EQ(events[0].Wait(events, 2, true, 0, false), Velk::wrSignalled);
    events[1].CloseHandle();
    EXPECT_EQ(events[0].Wait(events, 2, true, 0, false), Velk::wrFailed);
}

}  // namespace

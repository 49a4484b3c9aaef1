// The owners of base/: one close per resource, and a close that leaves the
// caller's last-error code as it found it.
#include <windows.h>

#include <gtest/gtest.h>

#include <utility>

#include "UniqueWin32.h"

namespace {

// A handle value that no longer names anything: closing it fails, and the
// failed close sets the thread's last-error code of its own.
HANDLE StaleHandle()
{
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(event);
    return event;
}

bool IsOpen(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

} // namespace

TEST(UniqueHandle, ResetKeepsTheCallersLastError)
{
    // The premise: a failed close does change the code.
    SetLastError(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(CloseHandle(StaleHandle()));
    ASSERT_NE(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

    struct Case {
        const char* what;
        HANDLE handle;
    };
    const Case cases[] = {
        {"a close that fails", StaleHandle()},
        {"a close that succeeds", CreateEventW(nullptr, TRUE, FALSE, nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UniqueHandle owner(c.handle);
        SetLastError(ERROR_FILE_NOT_FOUND);
        owner.reset();
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
        EXPECT_FALSE(owner);
    }
}

TEST(UniqueHandle, DestructionAndMoveKeepTheCallersLastErrorToo)
{
    {
        UniqueHandle owner(StaleHandle());
        SetLastError(ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());

    UniqueHandle target(StaleHandle());
    UniqueHandle source(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const HANDLE moved = source.get();
    SetLastError(ERROR_ACCESS_DENIED);
    target = std::move(source);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_EQ(moved, target.get());
    EXPECT_FALSE(source);
}

TEST(UniqueHandle, ClosesOnceAndNeverWhatItGaveAway)
{
    HANDLE kept = nullptr;
    {
        UniqueHandle owner(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(owner);
        kept = owner.release();
        EXPECT_FALSE(owner);
    }
    EXPECT_TRUE(IsOpen(kept));

    HANDLE closed = nullptr;
    {
        UniqueHandle owner(kept);
        closed = owner.get();
        owner.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        EXPECT_FALSE(IsOpen(closed));
        EXPECT_TRUE(IsOpen(owner.get()));
    }
    // Both the invalid-handle value and null count as nothing to close.
    EXPECT_FALSE(UniqueHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(UniqueHandle(nullptr));
}

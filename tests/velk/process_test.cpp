/*
 * Tests process objects on the running test program and on child processes started from the helper
 * velk_child. A child gets its exit code, and optionally an event name, on its command line; the
 * test waits for its end and then reads the code back. With an event the child stays alive until
 * the test sets it, which allows checks on a running process. Operations on environment, directory
 * and exit are allowed only on the calling process and raise for another one.
 */
#include <windows.h>
#include <string>
#include <gtest/gtest.h>
#include <Velk/Process.h>
#include <Velk/Event.h>
#include "helpers/check_support.h"

using Velk::Process;

namespace {

std::string Child()
{
    return VelkTest::BinDir() + "velk_child.exe";
}

// Starts a child through Process::CreateProcessA. Under a loaded Wine a new
// process now and then dies in Wine's own loader before any of its code
// runs: CreateProcess then fails with ERROR_INTERNAL_ERROR (1359), the
// status Wine gives a child that ended before it was set up, whatever its
// command line (start.exe fails the same way). That alone is tried again,
// a few times; every other failure is the test's.
bool StartChild(Process& p, const Obrin::AnsiString& app, const Obrin::AnsiString& cmd,
                const Obrin::AnsiString& dir)
{
    // Counts the first try too, so a start is repeated at most twice.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        if (p.CreateProcessA(app, cmd, nullptr, dir)) return true;
        // The error code is read straight after the failed call, before anything else can replace
        // it.
        if (attempt == kAttempts || Velk::SysErrorInfo::GetError() != ERROR_INTERNAL_ERROR)
            return false;
    }
}

TEST(Process, CurrentProcessEnvironmentAndDirectory)
{
    Process self(Process::GetCurrentProcessId());
    EXPECT_TRUE(self.IsValid());
    EXPECT_TRUE(self.IsCurrentProcess());
    ASSERT_TRUE(self.SetEnvironmentVariableA("VELK_TEST_VAR", "value 1"));
    Obrin::AnsiString v("untouched");
    EXPECT_TRUE(self.GetEnvironmentVariableA("VELK_TEST_VAR", v));
    EXPECT_STREQ("value 1", v.CharPointer());
    v = "untouched";
    // A missing variable leaves the output as it was, so the caller must look at the return value.
    EXPECT_FALSE(self.GetEnvironmentVariableA("VELK_TEST_MISSING_VAR", v));
    EXPECT_STREQ("untouched", v.CharPointer());

    Obrin::AnsiString dir;
    // The current directory belongs to the whole process, so it is saved here and put back at the
    // end for the tests that follow.
    ASSERT_TRUE(self.GetCurrentDirectoryA(dir));
    EXPECT_TRUE(self.SetCurrentDirectoryA("C:\\"));
    Obrin::AnsiString now;
    EXPECT_TRUE(self.GetCurrentDirectoryA(now));
    EXPECT_STREQ("C:\\", now.CharPointer());
    // A refused change must leave "C:\" in force.
    EXPECT_FALSE(self.SetCurrentDirectoryA("C:\\no\\such\\dir"));
    EXPECT_TRUE(self.SetCurrentDirectoryA(dir));

    Obrin::AnsiString cmd;
    self.GetCommandLineA(cmd);
    EXPECT_STREQ(::GetCommandLineA(), cmd.CharPointer());
}

TEST(Process, OtherProcessRefusesCallerOnlyOperations)
{
    Obrin::AnsiString goName = VelkTest::UniqueName("VelkChildGo2").c_str();
    // Must exist before the child starts: the child only opens the event and exits with 250 when
    // it finds none.
    Velk::Event go2(true, false, goName);
    // The quotes keep a program path with blanks in one piece. The child reads 3 as its exit code
    // and the rest as the event name.
    Process child("", (Obrin::AnsiString("\"") + Child().c_str() + "\" 3 " + goName), nullptr, "");
    ASSERT_TRUE(child.IsValid());
    EXPECT_FALSE(child.IsCurrentProcess());
    EXPECT_CHECK_FAILS(child.SetEnvironmentVariableA("X", "1"), "Process::SetEnvironmentVariableA",
                       "IsCurrentProcess()");
    Obrin::AnsiString v;
    EXPECT_CHECK_FAILS(child.GetEnvironmentVariableA("X", v), "Process::GetEnvironmentVariableA",
                       "IsCurrentProcess()");
    EXPECT_CHECK_FAILS(child.SetCurrentDirectoryA("C:\\"), "Process::SetCurrentDirectoryA",
                       "IsCurrentProcess()");
    EXPECT_CHECK_FAILS(child.Exit(1), "Process::Exit", "IsCurrentProcess()");

    unsigned long code = 0;
    // Asking succeeds while the child runs, so the code alone tells running from ended.
    EXPECT_TRUE(child.GetExitCode(code));
    EXPECT_EQ(static_cast<unsigned long>(STILL_ACTIVE), code);

    // Running: the exit time is 0, which no date-time can show.
    Obrin::DateTime created, exited;
    // Started at -1, which no real duration has, to show that the raising call below wrote nothing
    // to kernel.
    Obrin::TimeOffset kernel(-1LL), user(-1LL);
    EXPECT_THROW(child.GetTimes(&created, &exited, &kernel, &user), Obrin::Exception);
    EXPECT_EQ(-1LL, kernel.GetValue());
    // With null for the exit time there is nothing to convert, and the other times are delivered.
    EXPECT_TRUE(child.GetTimes(&created, nullptr, &kernel, &user));
    EXPECT_GE(kernel.GetValue(), 0);
    EXPECT_GE(user.GetValue(), 0);
    EXPECT_GT(created.GetOffset().GetValue(), 0);

    // Another handle to the same process by its identifier.
    Process byId(child.GetProcessId());
    // This second handle is opened while the child still runs, and reads the exit code after its
    // end.
    EXPECT_TRUE(byId.IsValid());

    ASSERT_TRUE(go2.Set());
    // 1 is the signalled result: a process handle becomes signalled when the process ends.
    EXPECT_EQ(1, child.Wait(60000, false));
    EXPECT_TRUE(child.GetExitCode(code));
    EXPECT_EQ(3ul, code);
    EXPECT_TRUE(byId.GetExitCode(code));
    EXPECT_EQ(3ul, code);
}

TEST(Process, ExitCodesOfChildren)
{
    const unsigned long codes[] = {0, 1, 7, 200};
    for (unsigned long c : codes) {
        // Identifier 0 gives an object without a handle, ready for StartChild to fill.
        Process p(0);
        EXPECT_FALSE(p.IsValid());
        Obrin::AnsiString cmd =
            Obrin::AnsiString("\"") + Child().c_str() + "\" " + Obrin::AnsiString::ToString(c);
        ASSERT_TRUE(StartChild(p, "", cmd, "")) << Velk::SysErrorInfo::GetError();
        EXPECT_NE(0ul, p.GetProcessId());
        ASSERT_EQ(1, p.Wait(60000, false));
        // None of the codes under test, so a value that was not written cannot pass.
        unsigned long code = 12345;
        EXPECT_TRUE(p.GetExitCode(code));
        EXPECT_EQ(c, code);
    }
}

TEST(Process, ApplicationNameAndDirectory)
{
    Process p(0);
    Obrin::AnsiString app = Child().c_str();
    // The program comes from the application name; the command line supplies only the arguments,
    // so its first word need not be a path.
    ASSERT_TRUE(StartChild(p, app, "velk_child 9", "C:\\")) << Velk::SysErrorInfo::GetError();
    ASSERT_EQ(1, p.Wait(60000, false));
    unsigned long code = 0;
    EXPECT_TRUE(p.GetExitCode(code));
    EXPECT_EQ(9ul, code);
}

TEST(Process, MissingProgram)
{
    // Starts out valid to show that a failed start drops the previous handle and identifier.
    Process p(Process::GetCurrentProcessId());
    EXPECT_FALSE(p.CreateProcessA("", "C:\\no\\such\\program.exe", nullptr, ""));
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(0ul, p.GetProcessId());
    EXPECT_NE(0ul, Velk::SysErrorInfo::GetError());
    // The constructor has no return value to report failure with, so it raises.
    EXPECT_CHECK_FAILS(Process q("", "C:\\no\\such\\program.exe", nullptr, ""), "Process::Process",
                       "CreateProcess(appName, cmdLine, environment, curDir)");
}

TEST(Process, PriorityClass)
{
    Process self(Process::GetCurrentProcessId());
    // Normal comes last, so the test program goes on at normal priority.
    const Velk::ProcessPriorityClass order[] = {Velk::ppcHigh, Velk::ppcIdle, Velk::ppcNormal};
    for (Velk::ProcessPriorityClass c : order) {
        ASSERT_TRUE(self.SetPriorityClass(c));
        EXPECT_EQ(c, self.GetPriorityClass());
    }
    // The value 7 is accepted as well, and the class still reads as normal.
    ASSERT_TRUE(self.SetPriorityClass(static_cast<Velk::ProcessPriorityClass>(7)));
    EXPECT_EQ(Velk::ppcNormal, self.GetPriorityClass());
}

TEST(Process, UnopenedIdentifierHasNoHandle)
{
    Process none(0);
    EXPECT_FALSE(none.IsValid());
    // The output keeps its value when there is no handle to ask.
    unsigned long code = 5;
    EXPECT_FALSE(none.GetExitCode(code));
    EXPECT_EQ(5ul, code);
}

} // namespace

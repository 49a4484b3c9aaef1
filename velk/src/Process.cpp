/*
 * Starts or opens a Win32 process and queries or controls it through the handle it owns. An object
 * gets its process from an identifier or from CreateProcessA, which also replaces one held before.
 * Priority, exit code and times work on that handle. Ending the process and the environment and
 * directory setters act on the caller itself, so they first check that the object stands for the
 * current process.
 */
#include <windows.h>
#include <vector>
#include <Velk/Process.h>
#include "OsCheck.h"
#include "FileTimeValues.h"

namespace Velk {

namespace {

HANDLE H(const Process& p)
{
    return reinterpret_cast<HANDLE>(p.GetHandle());
}

struct PriorityPair {
    ProcessPriorityClass ours;
    DWORD system;
};

// Searched in both directions, by SetPriorityClass and GetPriorityClass, so a value must appear
// once in each column.
const PriorityPair priorities[] = {
    {ppcHigh, HIGH_PRIORITY_CLASS},
    {ppcIdle, IDLE_PRIORITY_CLASS},
    {ppcNormal, NORMAL_PRIORITY_CLASS},
    {ppcRealTime, REALTIME_PRIORITY_CLASS},
};

} // namespace

Process::Process(unsigned long processId) : SystemObject(0), processId(processId)
{
    // 0 leaves the object without a handle. A process that cannot be opened does not throw here
    // and still leaves its identifier stored.
    if (processId)
        SetHandle(reinterpret_cast<Handle>(::OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId)));
}

Process::Process(const Obrin::AnsiString& appName, const Obrin::AnsiString& cmdLine,
                 void* environment, const Obrin::AnsiString& curDir)
    : SystemObject(0), processId(0)
{
    VELK_CHECK("Process::Process", "CreateProcess(appName, cmdLine, environment, curDir)",
               CreateProcessA(appName, cmdLine, environment, curDir));
}

Process::~Process()
{
    try {
        CloseHandle();
    } catch (...) {}
}

bool Process::CreateProcessA(const Obrin::AnsiString& appName, const Obrin::AnsiString& cmdLine,
                             void* environment, const Obrin::AnsiString& curDir)
{
    // Closing the handle does not end the earlier process; it merely lets go of it.
    CloseHandle();
    // The object stands for no process until the new one has started.
    processId = 0;
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    // The system reads the structure's size from cb, so it must be set after the zeroing.
    si.cb = sizeof(si);
    PROCESS_INFORMATION processInfo;
    ZeroMemory(&processInfo, sizeof(processInfo));
    // The system may write into the command line, so it gets a copy.
    const char* cmd = cmdLine.CharPointer();
    // The extra 1 takes the terminating null along.
    std::vector<char> cmdCopy(cmd, cmd + strlen(cmd) + 1);
    // An empty text for the program or the directory would be taken as a
    // name; the system expects no pointer for "not given".
    const char* app = appName.IsEmpty() ? nullptr : appName.CharPointer();
    const char* dir = curDir.IsEmpty() ? nullptr : curDir.CharPointer();
    // Handles are not inherited. With creation flags of 0 a given environment block must hold ANSI
    // text, and a null one makes the child inherit the caller's environment.
    if (!::CreateProcessA(app, cmdCopy.data(), nullptr, nullptr, FALSE, 0, environment, dir, &si,
                          &processInfo))
        return false;
    // The thread handle is not kept, so it is closed at once; the thread itself runs on.
    VELK_CHECK("Process::CreateProcessA", "::CloseHandle(processInfo.hThread)",
               ::CloseHandle(processInfo.hThread));
    SetHandle(reinterpret_cast<Handle>(processInfo.hProcess));
    processId = processInfo.dwProcessId;
    return true;
}

unsigned long Process::GetCurrentProcessId()
{
    return ::GetCurrentProcessId();
}

void Process::Exit(unsigned long exitCode)
{
    VELK_CHECK("Process::Exit", "IsCurrentProcess()", IsCurrentProcess());
    ::ExitProcess(exitCode);
}

bool Process::SetPriorityClass(ProcessPriorityClass priority)
{
    // A priority that is not in the table is set as normal.
    DWORD cls = NORMAL_PRIORITY_CLASS;
    for (const PriorityPair& p : priorities)
        if (p.ours == priority) cls = p.system;
    return ::SetPriorityClass(H(*this), cls) != FALSE;
}

ProcessPriorityClass Process::GetPriorityClass() const
{
    DWORD cls = ::GetPriorityClass(H(*this));
    for (const PriorityPair& p : priorities)
        if (p.system == cls) return p.ours;
    // Reached for a system class outside the table and also for the 0 of a failed call, so this
    // result alone does not prove success.
    return ppcNormal;
}

bool Process::GetExitCode(unsigned long& code) const
{
    // A process that is still running reports STILL_ACTIVE, which is 259. The caller's variable is
    // written only on success.
    DWORD c = 0;
    if (!::GetExitCodeProcess(H(*this), &c)) return false;
    code = c;
    return true;
}

// Null pointers skip the times not wanted. Pass null for the exit time while the process is
// running: the system gives no meaningful value then, and a 0 makes the conversion throw.
bool Process::GetTimes(Obrin::DateTime* creation, Obrin::DateTime* exit, Obrin::TimeOffset* kernel,
                       Obrin::TimeOffset* user) const
{
    FILETIME c, e, k, u;
    if (!::GetProcessTimes(H(*this), &c, &e, &k, &u)) return false;
    Detail::StoreTimes(c, e, k, u, creation, exit, kernel, user);
    return true;
}

bool Process::SetEnvironmentVariableA(const Obrin::AnsiString& name, const Obrin::AnsiString& value)
{
    VELK_CHECK("Process::SetEnvironmentVariableA", "IsCurrentProcess()", IsCurrentProcess());
    return ::SetEnvironmentVariableA(name.CharPointer(), value.CharPointer()) != FALSE;
}

bool Process::GetEnvironmentVariableA(const Obrin::AnsiString& name, Obrin::AnsiString& value) const
{
    VELK_CHECK("Process::GetEnvironmentVariableA", "IsCurrentProcess()", IsCurrentProcess());
    // This size counts the terminating null, the later result does not: for the value abc size is
    // 4 and got is 3. Should the value have grown in between, got is the new size needed and fails
    // the test.
    DWORD size = ::GetEnvironmentVariableA(name.CharPointer(), nullptr, 0);
    if (!size) return false;
    std::vector<char> buf(size);
    DWORD got = ::GetEnvironmentVariableA(name.CharPointer(), buf.data(), size);
    // The variable may have changed between the two calls.
    if (!got || got >= size) return false;
    value = Obrin::AnsiString(buf.data(), got);
    return true;
}

// Changes the directory for the whole process, so relative paths used by other threads are
// affected as well.
bool Process::SetCurrentDirectoryA(const Obrin::AnsiString& dir)
{
    VELK_CHECK("Process::SetCurrentDirectoryA", "IsCurrentProcess()", IsCurrentProcess());
    return ::SetCurrentDirectoryA(dir.CharPointer()) != FALSE;
}

bool Process::GetCurrentDirectoryA(Obrin::AnsiString& dir) const
{
    char buf[MAX_PATH];
    // On success n excludes the terminating null, so the longest path that fits has MAX_PATH - 1
    // characters.
    DWORD n = ::GetCurrentDirectoryA(MAX_PATH, buf);
    // A longer path reports the size it needs and leaves the buffer unfilled.
    if (!n || n >= MAX_PATH) return false;
    dir = Obrin::AnsiString(buf, n);
    return true;
}

void Process::GetCommandLineA(Obrin::AnsiString& cmdLine) const
{
    cmdLine = ::GetCommandLineA();
}

} // namespace Velk

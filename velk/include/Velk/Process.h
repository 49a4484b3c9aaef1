/*
 * Starts a process or opens one by id, then queries and controls it: priority, times, exit code
 * and ending it. The object keeps the process id, which IsCurrentProcess compares with the
 * caller's.
 */
#pragma once
// A process started or opened by the library, with its state. Environment,
// current directory and command line belong to the calling process.
#include <Velk/Export.h>
#include <Velk/SystemObject.h>
#include <Obrin/AnsiString.h>
#include <Obrin/DateTime.h>

namespace Velk {

// These are the library's own numbers, not the system's priority flags (normal is 0x20 there), so
// a value cannot be passed to a system call without translation.
enum ProcessPriorityClass : unsigned char {
    ppcHigh = 0,
    ppcIdle = 1,
    ppcNormal = 2,
    ppcRealTime = 3
};

class VELK_API Process : public SystemObject {
public:
    explicit Process(unsigned long processId);
    Process(const Obrin::AnsiString& appName, const Obrin::AnsiString& cmdLine, void* environment,
            const Obrin::AnsiString& curDir);
    virtual ~Process();

    bool CreateProcessA(const Obrin::AnsiString& appName, const Obrin::AnsiString& cmdLine,
                        void* environment, const Obrin::AnsiString& curDir);
    static unsigned long GetCurrentProcessId();
    void Exit(unsigned long exitCode);
    bool SetPriorityClass(ProcessPriorityClass priority);
    ProcessPriorityClass GetPriorityClass() const;
    bool GetExitCode(unsigned long& code) const;
    // creation and exit are points in time, while kernel and user are amounts of processor time
    // spent.
    bool GetTimes(Obrin::DateTime* creation, Obrin::DateTime* exit, Obrin::TimeOffset* kernel,
                  Obrin::TimeOffset* user) const;
    bool SetEnvironmentVariableA(const Obrin::AnsiString& name, const Obrin::AnsiString& value);
    bool GetEnvironmentVariableA(const Obrin::AnsiString& name, Obrin::AnsiString& value) const;
    bool SetCurrentDirectoryA(const Obrin::AnsiString& dir);
    bool GetCurrentDirectoryA(Obrin::AnsiString& dir) const;
    void GetCommandLineA(Obrin::AnsiString& cmdLine) const;

    unsigned long GetProcessId() const { return processId; }
    // Matches by id, so an object opened with the caller's own id counts as the current process
    // too.
    bool IsCurrentProcess() const { return processId == GetCurrentProcessId(); }

private:
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    unsigned long processId;
};

} // namespace Velk

/*
 * Runs the hub as a Windows service and reports its state to the service control manager.
 * RunAsService stores the hub pointer before starting the dispatcher, because ServiceMain has no
 * other way to receive it. ServiceMain then blocks in RunHub until OnControl calls StopServing,
 * and reports the end.
 */
#include "ServiceMode.h"

#include <cstdio>
#include <string>

#include <windows.h>

namespace TavroHub {

namespace {

// The service name the installer registers.
wchar_t kServiceName[] = L"TavroHub";

HubContext* serviceHub = nullptr;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
SERVICE_STATUS status = {};

void Report(DWORD state, DWORD exitCode = NO_ERROR)
{
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    // Controls are accepted only while running, so no further stop is invited once stopping has
    // begun.
    status.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status.dwWin32ExitCode = exitCode;
    status.dwWaitHint = state == SERVICE_RUNNING ? 0 : 10000;
    if (statusHandle) SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*)
{
    if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
        // Reported before StopServing, so this state can't overwrite the SERVICE_STOPPED that
        // ServiceMain sends after RunHub returns.
        Report(SERVICE_STOP_PENDING);
        StopServing();
    }
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, wchar_t**)
{
    statusHandle = RegisterServiceCtrlHandlerExW(kServiceName, &OnControl, nullptr);
    if (!statusHandle) return;
    Report(SERVICE_RUNNING);
    std::string error;
    const bool served = RunHub(*serviceHub, error);
    if (!served) std::fprintf(stderr, "tavro-hub: %s\n", error.c_str());
    Report(SERVICE_STOPPED, served ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR);
}

} // namespace

int RunAsService(HubContext& hub)
{
    serviceHub = &hub;
    SERVICE_TABLE_ENTRYW table[] = {{kServiceName, &ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) {
        std::fprintf(stderr, "tavro-hub: --service only runs under the service control manager\n");
        return 1;
    }
    return 0;
}

} // namespace TavroHub

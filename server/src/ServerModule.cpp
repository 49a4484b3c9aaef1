#include "ServerModule.h"

#include <objbase.h>

#include "ClassTable.h"

namespace ServerModule {

namespace {

HINSTANCE instanceHandle = nullptr;
volatile LONG lockCount = 0;
volatile LONG serverLockCount = 0;
CRITICAL_SECTION factoryCreation;
// Whether the COM initialisation of the loading thread succeeded (S_FALSE,
// already initialised, counts): only then is it undone once at unload.
bool comInitialised = false;

} // namespace

void Attach(HINSTANCE instance)
{
    instanceHandle = instance;
    InitializeCriticalSection(&factoryCreation);
    comInitialised = SUCCEEDED(CoInitialize(nullptr));
}

void Detach(bool processTerminating)
{
    ReleaseClassFactories();
    DeleteCriticalSection(&factoryCreation);
    // When the whole process ends, COM of the other threads and libraries is
    // already being torn down; uninitialising from here could touch what is
    // gone. Only a real unload (FreeLibrary) gives the initialisation back.
    if (comInitialised && !processTerminating) CoUninitialize();
    comInitialised = false;
}

HINSTANCE Instance()
{
    return instanceHandle;
}

void Lock()
{
    InterlockedIncrement(&lockCount);
}

void Unlock()
{
    InterlockedDecrement(&lockCount);
}

void LockServer()
{
    InterlockedIncrement(&serverLockCount);
}

bool UnlockServer()
{
    // Decrements only from above zero, even when two apartments race.
    for (;;) {
        const LONG held = InterlockedCompareExchange(&serverLockCount, 0, 0);
        if (held <= 0) return false;
        if (InterlockedCompareExchange(&serverLockCount, held - 1, held) == held) return true;
    }
}

long LockCount()
{
    return InterlockedCompareExchange(&lockCount, 0, 0) +
           InterlockedCompareExchange(&serverLockCount, 0, 0);
}

FactoryGuard::FactoryGuard()
{
    EnterCriticalSection(&factoryCreation);
}

FactoryGuard::~FactoryGuard()
{
    LeaveCriticalSection(&factoryCreation);
}

std::wstring ModulePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length =
            GetModuleFileNameW(instanceHandle, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // Truncated: the path is longer than the buffer.
        path.resize(path.size() * 2);
    }
}

HRESULT LastErrorResult()
{
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

} // namespace ServerModule

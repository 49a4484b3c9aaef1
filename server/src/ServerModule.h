#pragma once
// State of the server module shared by its entry points, class factories
// and objects: the instance handle, the lock count that decides when the
// library may be unloaded, and the guard of class-factory creation.

#include <windows.h>

#include <string>

namespace ServerModule {

// Called from DllMain only.
void Attach(HINSTANCE instance);
void Detach(bool processTerminating);

HINSTANCE Instance();

// Every live object (and every class factory a client holds) holds one
// lock from construction to destruction. Objects of different apartments
// share the count, so it changes atomically.
void Lock();
void Unlock();

// The locks clients take with LockServer, counted apart from the objects':
// an unbalanced LockServer(FALSE) cannot take away an object's lock, so the
// library is never reported unloadable while an object lives. Releasing a
// lock that nobody holds changes nothing and returns false.
void LockServer();
bool UnlockServer();

// Objects' and clients' locks together; 0 means the library may unload.
long LockCount();

// Serialises the creation of class factories.
class FactoryGuard {
public:
    FactoryGuard();
    ~FactoryGuard();
    FactoryGuard(const FactoryGuard&) = delete;
    FactoryGuard& operator=(const FactoryGuard&) = delete;
};

// The full path of this library file; empty on failure.
std::wstring ModulePath();

// The system's last error as a failure result; E_FAIL when the system
// recorded none, so that a failure is never reported as S_OK.
HRESULT LastErrorResult();

} // namespace ServerModule

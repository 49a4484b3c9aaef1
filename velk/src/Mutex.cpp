/*
 * Wraps a Win32 mutex, either created or opened by name. The constructors with arguments throw if
 * that fails, while Create and Open return false.
 */
#include <windows.h>
#include <Velk/Mutex.h>
#include "OsCheck.h"

namespace Velk {

namespace {
const char* NameOrNull(const Obrin::AnsiString& name)
{
    return name.IsEmpty() ? nullptr : name.CharPointer();
}
} // namespace

Mutex::Mutex() : SystemObject(0) {}

Mutex::Mutex(bool initialOwner, const Obrin::AnsiString& name) : SystemObject(0)
{
    VELK_CHECK("Mutex::Mutex", "Create(initialOwner, name)", Create(initialOwner, name));
}

Mutex::Mutex(const Obrin::AnsiString& name) : SystemObject(0)
{
    VELK_CHECK("Mutex::Mutex", "Open(name)", Open(name));
}

Mutex::~Mutex()
{
    // An exception leaving a destructor would end the program.
    try {
        CloseHandle();
    } catch (...) {}
}

// If a mutex of that name already exists, the system opens it and ignores initialOwner, so success
// does not prove ownership.
bool Mutex::Create(bool initialOwner, const Obrin::AnsiString& name)
{
    CloseHandle();
    SetHandle(reinterpret_cast<Handle>(::CreateMutexA(nullptr, initialOwner, NameOrNull(name))));
    return IsValid();
}

bool Mutex::Open(const Obrin::AnsiString& name)
{
    CloseHandle();
    SetHandle(reinterpret_cast<Handle>(::OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.CharPointer())));
    return IsValid();
}

// Succeeds only on the owning thread, and is needed once for each time that thread acquired the
// mutex.
bool Mutex::Release()
{
    return ::ReleaseMutex(reinterpret_cast<HANDLE>(GetHandle())) != FALSE;
}

} // namespace Velk

/*
 * Holds a loaded Win32 module and answers questions about it: exported addresses, file name and
 * string resources. A module comes from Load or, for the running program, from GetModuleHandleExA;
 * either way the object owns one reference, which Free gives back. Failures show in IsLoaded, a
 * null pointer, false or an empty text, not in an exception thrown here.
 */
#include <windows.h>
#include <Velk/Module.h>
#include <Velk/SysErrorInfo.h>
#include "OsCheck.h"

namespace Velk {

namespace {
HMODULE M(const Module& m)
{
    return reinterpret_cast<HMODULE>(m.GetHandle());
}
} // namespace

Module::Module(const Obrin::AnsiString& fileName, const Obrin::AnsiString& extra) : SystemObject(0)
{
    // An empty name leaves the object unloaded; a failed load has to be noticed through
    // IsLoaded().
    if (!fileName.IsEmpty()) Load(fileName, extra);
}

Module::Module(CurrentProcessModule) : SystemObject(0)
{
    // Taken with a reference of its own, so that Free() releasing it keeps
    // the program's own count balanced.
    HMODULE h = nullptr;
    if (::GetModuleHandleExA(0, nullptr, &h)) SetHandle(reinterpret_cast<Handle>(h));
}

Module::~Module()
{
    Free();
}

bool Module::Load(const Obrin::AnsiString& fileName, const Obrin::AnsiString& extra)
{
    // The old module is released before the new one is tried, so it is gone even if loading fails.
    Free();
    Obrin::AnsiString name(fileName);
    if (!extra.IsEmpty()) {
        name += ' ';
        name += extra;
    }
    SetHandle(reinterpret_cast<Handle>(::LoadLibraryA(name.CharPointer())));
    return IsLoaded();
}

// Addresses from GetProcAddress must not be used after this, since releasing the last reference
// unmaps the module.
void Module::Free()
{
    if (!IsLoaded()) return;
    PreservedError keep;
    ::FreeLibrary(M(*this));
    SetHandle(0);
}

bool Module::IsLoaded() const
{
    return IsValid();
}

void* Module::GetProcAddress(const Obrin::AnsiString& name) const
{
    if (!IsLoaded()) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<void*>(::GetProcAddress(M(*this), name.CharPointer()));
}

void Module::GetModuleFileNameA(Obrin::AnsiString& out) const
{
    out.Clear();
    // A module that is not loaded would name the program's file instead.
    if (!IsLoaded()) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return;
    }
    char buf[MAX_PATH];
    DWORD n = ::GetModuleFileNameA(M(*this), buf, MAX_PATH);
    // A path that does not fit is cut and reported as MAX_PATH; it counts as a failure and the
    // output stays empty.
    if (!n || n >= MAX_PATH) return;
    out = Obrin::AnsiString(buf, n);
}

Obrin::AnsiString Module::GetModuleFileNameA() const
{
    Obrin::AnsiString out;
    GetModuleFileNameA(out);
    return out;
}

// Keeps what follows the last separator, extension included: C:\dir\a.dll gives a.dll, and so does
// C:a.dll because the colon counts too.
void Module::GetModuleName(Obrin::AnsiString& out) const
{
    Obrin::AnsiString path = GetModuleFileNameA();
    const char* p = path.CharPointer();
    const char* last = p;
    for (const char* c = p; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') last = c + 1;
    out = last;
}

Obrin::AnsiString Module::GetModuleName() const
{
    Obrin::AnsiString out;
    GetModuleName(out);
    return out;
}

bool Module::LoadStringA(const ResourceId& id, Obrin::AnsiString& out) const
{
    out.Clear();
    unsigned long number = id;
    char buf[1024];
    int n = ::LoadStringA(M(*this), static_cast<UINT>(number), buf, sizeof(buf));
    // 0 stands for a missing string as well as an empty one, so both return false. A text longer
    // than the buffer is cut to 1023 characters.
    if (n <= 0) return false;
    out = Obrin::AnsiString(buf, static_cast<unsigned long>(n));
    return true;
}

Obrin::AnsiString Module::LoadStringA(const ResourceId& id) const
{
    Obrin::AnsiString out;
    LoadStringA(id, out);
    return out;
}

} // namespace Velk

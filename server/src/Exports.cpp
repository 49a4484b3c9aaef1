// The four entry points of the in-process server and the library's entry
// function. Nothing may escape into the caller as a C++ exception.

#include <windows.h>
#include <objbase.h>

#include <new>

#include "ClassFactory.h"
#include "ClassTable.h"
#include "Registration.h"
#include "ServerModule.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            ServerModule::Attach(instance);
            DisableThreadLibraryCalls(instance);
            break;
        case DLL_PROCESS_DETACH:
            // A non-null `reserved` means the process is ending, not FreeLibrary.
            ServerModule::Detach(reserved != nullptr);
            break;
        default: break;
    }
    return TRUE;
}

STDAPI DllCanUnloadNow()
{
    return ServerModule::LockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    ServerClass* served = FindServerClass(clsid);
    if (!served) return CLASS_E_CLASSNOTAVAILABLE;
    return GetClassFactory(*served, riid, object);
}

STDAPI DllRegisterServer()
{
    try {
        const std::wstring path = ServerModule::ModulePath();
        if (path.empty()) return ServerModule::LastErrorResult();
        for (ServerClass* served = ClassTableBegin(); served != ClassTableEnd(); ++served) {
            HRESULT result = RegisterServerClass(*served, path);
            if (FAILED(result)) return result;
        }
        return RegisterModuleTypeLibrary(path);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

STDAPI DllUnregisterServer()
{
    try {
        const std::wstring path = ServerModule::ModulePath();
        for (ServerClass* served = ClassTableBegin(); served != ClassTableEnd(); ++served) {
            UnregisterServerClass(*served, path);
        }
    } catch (...) {
        // Unregistration reports success in every case.
    }
    return S_OK;
}

#pragma once
// The table of the classes this server serves. Registration,
// unregistration and class lookup walk it in its order.

#include <windows.h>
#include <objbase.h>

#include <cstddef>

struct ServerClass {
    const CLSID* clsid;
    const wchar_t* progId;
    // Creates a new instance, aggregated when `outer` is given, and queries
    // it for `riid`.
    HRESULT (*createInstance)(IUnknown* outer, REFIID riid, void** object);
    // The class factory, created on first request and kept until unload.
    IClassFactory* factory;
};

ServerClass* ClassTableBegin();
ServerClass* ClassTableEnd();

// nullptr when the class is not served here.
ServerClass* FindServerClass(REFCLSID clsid);

// Drops the cached class factories (at unload).
void ReleaseClassFactories();

#pragma once
// Type information of the server's interfaces for IDispatch.

#include <windows.h>
#include <oleauto.h>

// The type information of `iid` from the registered library VUDAdaza 1.0,
// or, when the library is not registered (an unregistered copy driven
// through DllGetClassObject), from this file's own type-library resource.
HRESULT LoadInterfaceTypeInfo(REFIID iid, ITypeInfo** info);

// The type library in this file's resource.
HRESULT LoadOwnTypeLibrary(ITypeLib** library);

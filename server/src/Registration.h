#pragma once
// What registration writes to and removes from HKEY_CLASSES_ROOT.

#include <windows.h>
#include <oleauto.h>

#include <string>

struct ServerClass;

// Writes the class's entries (description from the coclass in the type
// library of `modulePath`) and registers that type library. Nothing is
// written when the library cannot be loaded or lacks the coclass.
HRESULT RegisterServerClass(const ServerClass& served, const std::wstring& modulePath);

// Removes the class's CLSID tree, and its ProgID tree when neither the 32-
// nor the 64-bit view registers the class any more (the ProgID keys are
// shared by both views); nothing when the type library cannot be loaded or
// lacks the coclass. The type library stays registered.
void UnregisterServerClass(const ServerClass& served, const std::wstring& modulePath);

// Registers the type library of `modulePath` with its directory as help
// directory, and its path under the neutral locale too.
HRESULT RegisterModuleTypeLibrary(const std::wstring& modulePath);

// Files the library's path under locale 0 beside its own locale, where the
// type-library marshaller looks for it (proxies for clients in another
// apartment). Not reported when it cannot be written.
void RegisterNeutralLocalePath(ITypeLib* library, const std::wstring& modulePath);

// The path written to InprocServer32: a path with white space in its 8.3
// form, which older clients split at the first blank otherwise.
std::wstring InprocServerPath(const std::wstring& modulePath);

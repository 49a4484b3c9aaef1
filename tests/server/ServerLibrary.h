#pragma once
// The built server, loaded like a COM runtime loads it: by file, with its
// four entry points looked up by name.

#include <windows.h>
#include <objbase.h>

#include <string>

struct ServerLibrary {
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using NoArgumentFn = HRESULT(STDAPICALLTYPE*)();

    // Loads `path`; a test fails through gtest when it cannot be loaded.
    explicit ServerLibrary(const std::wstring& path);
    ~ServerLibrary();
    ServerLibrary(const ServerLibrary&) = delete;
    ServerLibrary& operator=(const ServerLibrary&) = delete;

    HMODULE module = nullptr;
    GetClassObjectFn DllGetClassObject = nullptr;
    NoArgumentFn DllCanUnloadNow = nullptr;
    NoArgumentFn DllRegisterServer = nullptr;
    NoArgumentFn DllUnregisterServer = nullptr;
};

// The full path of VUDAdaza.dll beside the test program.
std::wstring ServerPath();

// The one loaded copy that the tests of the module share.
ServerLibrary& Server();

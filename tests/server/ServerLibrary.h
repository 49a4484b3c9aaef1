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

private:
    // GetProcAddress gives every entry one generic type; the cast to the
    // entry's own type goes through void* so that the compiler, which cannot
    // know the real one, does not warn about incompatible function types.
    template <typename Fn>
    Fn Entry(const char* name) const
    {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
};

// The full path of VUDAdaza.dll beside the test program.
std::wstring ServerPath();

// The one loaded copy that the tests of the module share.
ServerLibrary& Server();

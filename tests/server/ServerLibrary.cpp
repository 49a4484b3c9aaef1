#include "ServerLibrary.h"

#include <gtest/gtest.h>

namespace {

// The tests are the server's client: their thread lives in a
// single-threaded apartment, as the server's objects expect.
struct ClientApartment {
    ClientApartment() { CoInitialize(nullptr); }
} clientApartment;

} // namespace

ServerLibrary::ServerLibrary(const std::wstring& path)
{
    module = LoadLibraryW(path.c_str());
    if (!module) {
        ADD_FAILURE() << "cannot load the server, error " << GetLastError();
        return;
    }
    DllGetClassObject = Entry<GetClassObjectFn>("DllGetClassObject");
    DllCanUnloadNow = Entry<NoArgumentFn>("DllCanUnloadNow");
    DllRegisterServer = Entry<NoArgumentFn>("DllRegisterServer");
    DllUnregisterServer = Entry<NoArgumentFn>("DllUnregisterServer");
}

ServerLibrary::~ServerLibrary()
{
    if (module) FreeLibrary(module);
}

std::wstring ServerPath()
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path = exe;
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"VUDAdaza.dll";
}

ServerLibrary& Server()
{
    // Never unloaded: objects of one test may outlive it only by mistake,
    // and a mistake should fail a check, not crash the run.
    static ServerLibrary* library = new ServerLibrary(ServerPath());
    return *library;
}

/*
 * Looks type information up in the registered library first and falls back to the module's own
 * file.
 */
#include "TypeInformation.h"

#include "ServerModule.h"
#include "UniqueComRef.h"
#include "VudadazaTlb.h"

HRESULT LoadOwnTypeLibrary(ITypeLib** library)
{
    *library = nullptr;
    std::wstring path = ServerModule::ModulePath();
    // An empty path means GetModuleFileNameW failed, so the last error still holds the cause.
    if (path.empty()) return ServerModule::LastErrorResult();
    // REGKIND_NONE loads the library without registering it.
    return LoadTypeLibEx(path.c_str(), REGKIND_NONE, library);
}

HRESULT LoadInterfaceTypeInfo(REFIID iid, ITypeInfo** info)
{
    *info = nullptr;
    UniqueComRef<ITypeLib> library;
    // The library is registered under its own locale, 0x0409.
    HRESULT result = LoadRegTypeLib(Vudadaza_tlb::LIBID_VUDAdaza, 1, 0, 0x0409, library.put());
    if (FAILED(result)) result = LoadOwnTypeLibrary(library.put());
    if (FAILED(result)) return result;
    return library->GetTypeInfoOfGuid(iid, info);
}

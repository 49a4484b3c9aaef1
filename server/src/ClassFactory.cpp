/*
 * Hands out class factories that create objects through the served class's own createInstance
 * function. GetClassFactory makes a factory on first request and stores it in the class's table
 * entry; the client's reference then comes from QueryInterface. AddRef and Release turn the step
 * between one and two references into the module lock.
 */
#include "ClassFactory.h"

#include <new>

#include "ClassTable.h"
#include "ServerModule.h"

TClassFactory::TClassFactory(const ServerClass& served) : served(served) {}

STDMETHODIMP TClassFactory::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TClassFactory::AddRef()
{
    LONG count = InterlockedIncrement(&references);
    // The count starts at 1, so the first client reference makes it 2 and locks the module; a
    // third takes no further lock.
    if (count == 2) ServerModule::Lock();
    return static_cast<ULONG>(count);
}

STDMETHODIMP_(ULONG) TClassFactory::Release()
{
    LONG count = InterlockedDecrement(&references);
    if (count == 1) ServerModule::Unlock();
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

STDMETHODIMP TClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    // Aggregation is checked further on: Create answers CLASS_E_NOAGGREGATION when outer is given
    // and riid is not IUnknown.
    return served.createInstance(outer, riid, object);
}

// An unbalanced LockServer(FALSE) is a client's fault: it is refused and
// changes nothing, rather than freeing a lock some object holds.
STDMETHODIMP TClassFactory::LockServer(BOOL lock)
{
    if (lock) {
        ServerModule::LockServer();
        return S_OK;
    }
    return ServerModule::UnlockServer() ? S_OK : E_UNEXPECTED;
}

HRESULT GetClassFactory(ServerClass& served, REFIID riid, void** object)
{
    {
        ServerModule::FactoryGuard guard;
        if (!served.factory) {
            served.factory = new (std::nothrow) TClassFactory(served);
            if (!served.factory) return E_OUTOFMEMORY;
        }
    }
    return served.factory->QueryInterface(riid, object);
}

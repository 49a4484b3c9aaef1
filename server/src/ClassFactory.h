#pragma once
// The class factory of one served class. The module's cache holds one
// reference for the life of the library; every further reference, held by
// a client, keeps the module locked, so the code a client can still call
// into is not unloaded under it.

#include <windows.h>
#include <objbase.h>

struct ServerClass;

class TClassFactory final : public IClassFactory {
public:
    explicit TClassFactory(const ServerClass& served);
    TClassFactory(const TClassFactory&) = delete;
    TClassFactory& operator=(const TClassFactory&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    ~TClassFactory() = default;

    const ServerClass& served;
    // Shared by the apartments that ask the module for the factory.
    volatile LONG references = 1;
};

// The cached factory of `served`, created on first request.
HRESULT GetClassFactory(ServerClass& served, REFIID riid, void** object);

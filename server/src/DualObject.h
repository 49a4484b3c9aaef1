#pragma once
// The COM side shared by the server's objects: identity and reference
// counting (plain or aggregated), the module lock of a live object, and
// IDispatch answered from the type information of the object's default
// dual interface.
//
// Objects are apartment-threaded: one apartment uses an object, so its
// reference count is a plain counter. Aggregation follows the usual COM
// rules: the object's own IUnknown (`inner`) counts references and answers
// QueryInterface; the interfaces it hands out delegate to the controlling
// unknown, which is the outer object when aggregated and `inner` otherwise.

#include <windows.h>
#include <oleauto.h>

#include <new>

#include "FiniteArguments.h"
#include "ServerModule.h"
#include "TypeInformation.h"
#include "UniqueComRef.h"

template <class Interface>
class TDualObject : public Interface {
public:
    TDualObject(const TDualObject&) = delete;
    TDualObject& operator=(const TDualObject&) = delete;

    // ---- IUnknown, delegating ------------------------------------------
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override
    {
        return controlling->QueryInterface(riid, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return controlling->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return controlling->Release(); }

    // ---- IDispatch, from the type information ---------------------------
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }

    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        typeInfo->AddRef();
        *info = typeInfo.get();
        return S_OK;
    }

    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                               DISPID* dispIds) override
    {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        return DispGetIDsOfNames(typeInfo.get(), names, count, dispIds);
    }

    STDMETHODIMP Invoke(DISPID dispId, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override
    {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        const HRESULT finite =
            RefuseNonFiniteIntegers(typeInfo.get(), dispId, flags, params, argumentError);
        if (FAILED(finite)) return finite;
        return DispInvoke(static_cast<Interface*>(this), typeInfo.get(), dispId, flags, params,
                          result, exception, argumentError);
    }

    // The creation rules of the class factory: with an outer object only
    // IUnknown may be asked for; the object is finished (type information
    // loaded) before it is queried, and destroyed again when either fails.
    template <class Derived>
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object)
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        Derived* made = nullptr;
        try {
            made = new Derived(outer);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
        TDualObject* base = made;
        IUnknown* own = &base->inner;
        own->AddRef();
        HRESULT result = base->FinalConstruct();
        if (SUCCEEDED(result)) result = own->QueryInterface(riid, object);
        own->Release();
        return result;
    }

protected:
    explicit TDualObject(IUnknown* outer) : inner(*this), controlling(outer ? outer : &inner)
    {
        ServerModule::Lock();
    }

    virtual ~TDualObject() { ServerModule::Unlock(); }

    // The object's other interfaces, beyond IUnknown, its default interface
    // and IDispatch; nullptr for none.
    virtual void* FindOtherInterface(REFIID) { return nullptr; }

    // Where the IUnknown methods of the object's other interfaces delegate.
    IUnknown* Controlling() const { return controlling; }

private:
    HRESULT FinalConstruct() { return LoadInterfaceTypeInfo(__uuidof(Interface), typeInfo.put()); }

    void* FindInterface(REFIID riid)
    {
        if (IsEqualIID(riid, IID_IUnknown)) return static_cast<IUnknown*>(&inner);
        if (IsEqualIID(riid, __uuidof(Interface)) || IsEqualIID(riid, IID_IDispatch)) {
            return static_cast<Interface*>(this);
        }
        return FindOtherInterface(riid);
    }

    // The object's own, non-delegating IUnknown.
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(TDualObject& owner) : owner(owner) {}

        STDMETHODIMP QueryInterface(REFIID riid, void** object) override
        {
            if (!object) return E_POINTER;
            *object = owner.FindInterface(riid);
            if (!*object) return E_NOINTERFACE;
            static_cast<IUnknown*>(*object)->AddRef();
            return S_OK;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
        STDMETHODIMP_(ULONG) Release() override
        {
            ULONG left = --references;
            if (left == 0) delete &owner;
            return left;
        }

    private:
        TDualObject& owner;
        ULONG references = 0;
    };

    InnerUnknown inner;
    IUnknown* controlling;
    UniqueComRef<ITypeInfo> typeInfo;
};

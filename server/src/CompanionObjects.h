#pragma once
// Taxes and DayRegisters: the companion automation objects. Their dual
// interface members hand each call to TTaxesImpl or TDayRegistersImpl; the
// internal IFiscalPrinterObjCtl lets the fiscal printer object attach them
// to itself and refresh them. This class adds identity, aggregation and
// late binding, and tells the printer when the companion leaves it (see
// CompanionCache.h: the printer caches its companions uncounted).

#include <windows.h>

#include "CompanionCache.h"
#include "DayRegistersImpl.h"
#include "DualObject.h"
#include "TaxesImpl.h"
#include "VudadazaTlb.h"

template <class Interface, class Impl>
class TCompanionObject : public TDualObject<Interface>, public Vudadaza_tlb::IFiscalPrinterObjCtl {
public:
    explicit TCompanionObject(IUnknown* outer) : TDualObject<Interface>(outer) {}
    // Unsaved changes go to the printer, which hands them to the next
    // companion it makes.
    ~TCompanionObject() override
    {
        UnsavedTaxTable unsaved;
        const bool changed = impl.UnsavedTable(unsaved);
        CompanionCache::Leave(impl.Printer(), Identity(), changed ? &unsaved : nullptr);
    }

    // ---- IUnknown of both interfaces ---------------------------------------
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override
    {
        return this->Controlling()->QueryInterface(riid, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return this->Controlling()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return this->Controlling()->Release(); }

    // ---- IFiscalPrinterObjCtl ----------------------------------------------
    STDMETHODIMP Init(Vudadaza_tlb::IFiscalPrinterIO* FiscPrn) override
    {
        // Attached to another printer from here on: the one it leaves must
        // not keep a pointer to it.
        if (FiscPrn != impl.Printer()) LeavePrinter();
        return impl.Init(FiscPrn);
    }
    STDMETHODIMP Refresh() override { return impl.Refresh(); }

protected:
    Impl impl;

private:
    // The identity under which the printer caches this companion.
    IUnknown* Identity() { return static_cast<Interface*>(this); }
    void LeavePrinter() { CompanionCache::Leave(impl.Printer(), Identity()); }

    void* FindOtherInterface(REFIID riid) override
    {
        if (IsEqualIID(riid, Vudadaza_tlb::IID_IFiscalPrinterObjCtl)) {
            return static_cast<Vudadaza_tlb::IFiscalPrinterObjCtl*>(this);
        }
        return nullptr;
    }
};

class TTaxesObject final : public TCompanionObject<Vudadaza_tlb::ITaxes, TTaxesImpl> {
public:
    // The class factory's instance creator.
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object)
    {
        return Create<TTaxesObject>(outer, riid, object);
    }

    explicit TTaxesObject(IUnknown* outer) : TCompanionObject(outer) {}

    // ---- ITaxes ------------------------------------------------------------
    STDMETHODIMP get_Modified(VARIANT_BOOL* Value) override { return impl.get_Modified(Value); }
    STDMETHODIMP SetTax(long TaxNum, long TaxRate) override { return impl.SetTax(TaxNum, TaxRate); }
    STDMETHODIMP Save(long ProgPass) override { return impl.Save(ProgPass); }
    STDMETHODIMP get_Count(long* Value) override { return impl.get_Count(Value); }
    STDMETHODIMP Rates(long TaxNum, long* Value) override { return impl.Rates(TaxNum, Value); }
    STDMETHODIMP get_TaxType(long* Value) override { return impl.get_TaxType(Value); }
    STDMETHODIMP put_TaxType(long Value) override { return impl.put_TaxType(Value); }
};

class TDayRegistersObject final
    : public TCompanionObject<Vudadaza_tlb::IDayRegisters, TDayRegistersImpl> {
public:
    // The class factory's instance creator.
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object)
    {
        return Create<TDayRegistersObject>(outer, riid, object);
    }

    explicit TDayRegistersObject(IUnknown* outer) : TCompanionObject(outer) {}

    // ---- IDayRegisters -----------------------------------------------------
    STDMETHODIMP get_Total(long* Value) override { return impl.get_Total(Value); }
    STDMETHODIMP get_RefundTotal(long* Value) override { return impl.get_RefundTotal(Value); }
    STDMETHODIMP Sales(long TaxNum, long* Value) override { return impl.Sales(TaxNum, Value); }
    STDMETHODIMP Refunds(long TaxNum, long* Value) override { return impl.Refunds(TaxNum, Value); }
    STDMETHODIMP get_Count(long* Value) override { return impl.get_Count(Value); }
};

#pragma once
// TDayRegistersImpl: the day registers object behind the automation class
// DayRegisters: a read-only snapshot of the day's sales and refunds per tax
// group, in the smallest currency unit. Its owning fiscal printer fills it
// through IFiscalPrinterIO at Init and at every Refresh; between those the
// snapshot does not change, and none of the readers talks to
// the register.
//
// Members have the names and results of IDayRegisters and
// IFiscalPrinterObjCtl; the automation shell puts the interfaces on top.
//
// Not thread-safe: one caller at a time (the apartment serialises calls).

#include <windows.h>
#include <oleauto.h>

#include <cstdint>

#include "CompanionCache.h"
#include "CompanionValues.h"
#include "UniqueComRef.h"
#include "VudadazaTlb.h"

class TDayRegistersImpl {
public:
    TDayRegistersImpl() = default;
    TDayRegistersImpl(const TDayRegistersImpl&) = delete;
    TDayRegistersImpl& operator=(const TDayRegistersImpl&) = delete;

    // ---- IDayRegisters, in slot order -------------------------------------
    HRESULT STDMETHODCALLTYPE get_Total(long* Value);
    HRESULT STDMETHODCALLTYPE get_RefundTotal(long* Value);
    HRESULT STDMETHODCALLTYPE Sales(long TaxNum, long* Value);
    HRESULT STDMETHODCALLTYPE Refunds(long TaxNum, long* Value);
    HRESULT STDMETHODCALLTYPE get_Count(long* Value);

    // ---- IFiscalPrinterObjCtl ----------------------------------------------
    // Takes over the reference the caller added to FiscPrn.
    HRESULT STDMETHODCALLTYPE Init(Vudadaza_tlb::IFiscalPrinterIO* FiscPrn);
    HRESULT STDMETHODCALLTYPE Refresh();

    // The printer this object is attached to (uncounted); nullptr before
    // Init.
    Vudadaza_tlb::IFiscalPrinterIO* Printer() const { return printer.get(); }

    // A snapshot has nothing unsaved.
    bool UnsavedTable(UnsavedTaxTable&) const { return false; }

private:
    // Fields, in this order.
    UniqueComRef<Vudadaza_tlb::IFiscalPrinterIO> printer;
    std::int32_t sales[CompanionValues::kTaxGroups] = {};
    std::int32_t refunds[CompanionValues::kTaxGroups] = {};
};

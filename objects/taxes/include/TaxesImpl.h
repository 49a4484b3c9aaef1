#pragma once
// TTaxesImpl: the tax table object behind the automation class Taxes. It is
// an editable copy of the register's table: six rates (2 decimal places,
// 2000 is 20.00 percent) and the tax type. Reads come from the register
// through the owning fiscal printer's IFiscalPrinterIO; changes stay local,
// marked as modified, until Save writes the whole table back. A refresh
// leaves unsaved changes alone.
//
// Members have the names and results of ITaxes and IFiscalPrinterObjCtl;
// the automation shell puts the interfaces on top. Without Init (a Taxes
// object a client created itself) Save, Count and Refresh return
// E_UNEXPECTED and the local members work on the zero table.
//
// Not thread-safe: one caller at a time (the apartment serialises calls).

#include <windows.h>
#include <oleauto.h>

#include <cstdint>

#include "CompanionCache.h"
#include "CompanionValues.h"
#include "UniqueComRef.h"
#include "VudadazaTlb.h"

class TTaxesImpl {
public:
    TTaxesImpl() = default;
    TTaxesImpl(const TTaxesImpl&) = delete;
    TTaxesImpl& operator=(const TTaxesImpl&) = delete;

    // ---- ITaxes, in slot order -------------------------------------------
    HRESULT STDMETHODCALLTYPE get_Modified(VARIANT_BOOL* Value);
    HRESULT STDMETHODCALLTYPE SetTax(long TaxNum, long TaxRate);
    HRESULT STDMETHODCALLTYPE Save(long ProgPass);
    HRESULT STDMETHODCALLTYPE get_Count(long* Value);
    HRESULT STDMETHODCALLTYPE Rates(long TaxNum, long* Value);
    HRESULT STDMETHODCALLTYPE get_TaxType(long* Value);
    HRESULT STDMETHODCALLTYPE put_TaxType(long Value);

    // ---- IFiscalPrinterObjCtl ----------------------------------------------
    // Takes over the reference the caller added to FiscPrn.
    HRESULT STDMETHODCALLTYPE Init(Vudadaza_tlb::IFiscalPrinterIO* FiscPrn);
    HRESULT STDMETHODCALLTYPE Refresh();

    // The printer this object is attached to (uncounted); nullptr before
    // Init.
    Vudadaza_tlb::IFiscalPrinterIO* Printer() const { return printer.get(); }

    // The table when it holds unsaved changes, for the printer to keep
    // when this object goes (CompanionCache.h); false when there are none.
    bool UnsavedTable(UnsavedTaxTable& table) const;

private:
    // Fields, in this order.
    std::int32_t rates[CompanionValues::kTaxGroups] = {};
    long taxType = 0;
    bool modified = false;
    UniqueComRef<Vudadaza_tlb::IFiscalPrinterIO> printer;
};

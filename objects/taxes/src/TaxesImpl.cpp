#include "TaxesImpl.h"

#include "ArgumentRanges.h"
#include "UniqueBstr.h"

using namespace CompanionValues;

namespace {

template <class Body>
HRESULT Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // namespace

HRESULT TTaxesImpl::get_Modified(VARIANT_BOOL* Value)
{
    if (!Value) return E_POINTER;
    *Value = modified ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Any rate is kept as set, so that the caller reads back what it wrote;
// Save refuses a table the register could not take unaltered.
HRESULT TTaxesImpl::SetTax(long TaxNum, long TaxRate)
{
    if (!IsTaxSlot(TaxNum)) return E_INVALIDARG;
    rates[TaxNum] = static_cast<std::int32_t>(TaxRate);
    modified = true;
    return S_OK;
}

// The whole table is sent, modified or not, and not read back afterwards.
//
// A rate outside the register's 16-bit field would reach it cut (70000 as
// 44.64 percent) and the day's taxes would be wrong on every receipt: such
// a table is refused whole, nothing is sent, and the edits stay, still
// unsaved, for the caller to mend. The reason belongs where the caller
// reads every companion's reasons, in the printer's ErrorCode; the
// companion interface records eTavroBadParam, without an exchange, for a
// table of no rates, after its own checks of the port and the receipt, so
// the refusal is handed to it as one.
HRESULT TTaxesImpl::Save(long ProgPass)
{
    return Guarded([&] {
        if (!printer) return E_UNEXPECTED;
        for (std::int32_t rate : rates) {
            if (!Tavro::Ranges::kTaxRate.Holds(rate)) {
                printer->SetTaxRates(ProgPass, nullptr, taxType, 0);
                return S_FALSE;
            }
        }
        const UniqueBstr table = RateTable(rates, kTaxGroups);
        if (printer->SetTaxRates(ProgPass, table.get(), taxType, kTaxGroups) != S_OK)
            return S_FALSE;
        modified = false;
        return S_OK;
    });
}

HRESULT TTaxesImpl::get_Count(long* Value)
{
    if (!Value) return E_POINTER;
    return Guarded([&] {
        if (!printer) return E_UNEXPECTED;
        return printer->GetTaxCount(Value);
    });
}

HRESULT TTaxesImpl::Rates(long TaxNum, long* Value)
{
    if (!Value) return E_POINTER;
    if (!IsTaxSlot(TaxNum)) return E_INVALIDARG;
    *Value = rates[TaxNum];
    return S_OK;
}

HRESULT TTaxesImpl::get_TaxType(long* Value)
{
    if (!Value) return E_POINTER;
    *Value = taxType;
    return S_OK;
}

HRESULT TTaxesImpl::put_TaxType(long Value)
{
    // Tax included in the price or added to it: the type library's two.
    if (Value != ::ttTavroNDS && Value != ::ttTavroTurnover) return E_INVALIDARG;
    taxType = Value;
    modified = true;
    return S_OK;
}

bool TTaxesImpl::UnsavedTable(UnsavedTaxTable& table) const
{
    if (!modified) return false;
    for (unsigned group = 0; group < kTaxGroups; ++group) table.rates[group] = rates[group];
    table.taxType = taxType;
    return true;
}

HRESULT TTaxesImpl::Init(Vudadaza_tlb::IFiscalPrinterIO* FiscPrn)
{
    return Guarded([&] {
        printer.reset(FiscPrn);
        modified = false;
        const HRESULT result = Refresh();
        return FAILED(result) ? result : S_OK;
    });
}

HRESULT TTaxesImpl::Refresh()
{
    return Guarded([&] {
        if (!printer) return E_UNEXPECTED;
        // Local changes survive every refresh until they are saved.
        if (modified) return S_OK;
        UniqueBstr value;
        long type = taxType;
        const HRESULT result = printer->GetTaxRates(value.put(), &type);
        std::int32_t read[kTaxGroups] = {};
        if (result != S_OK || !ReadInt32Value(value.get(), read, kTaxGroups)) return E_FAIL;
        for (unsigned group = 0; group < kTaxGroups; ++group) rates[group] = read[group];
        taxType = type;
        return S_OK;
    });
}

/*
 * Answers totals and single amounts from two arrays in memory, which Refresh alone fills. Init
 * attaches the printer and makes the first Refresh, so it has to come before any useful read. The
 * getters test the output pointer before they write.
 */
#include "DayRegistersImpl.h"

#include "UniqueBstr.h"

using namespace CompanionValues;

namespace {

// Sums wrap around at 32 bits, as the register's own arithmetic does.
long Sum(const std::int32_t* amounts)
{
    std::uint32_t total = 0;
    // Added as unsigned because signed overflow is undefined in C++: 2147483647 plus 1 comes out
    // as -2147483648.
    for (unsigned group = 0; group < kTaxGroups; ++group)
        total += static_cast<std::uint32_t>(amounts[group]);
    return static_cast<std::int32_t>(total);
}

HRESULT Amount(const std::int32_t* amounts, long TaxNum, long* Value)
{
    if (!Value) return E_POINTER;
    // TaxNum indexes the array directly, so it must be checked before the read.
    if (!IsTaxSlot(TaxNum)) return E_INVALIDARG;
    *Value = amounts[TaxNum];
    return S_OK;
}

} // namespace

HRESULT TDayRegistersImpl::get_Total(long* Value)
{
    if (!Value) return E_POINTER;
    *Value = Sum(sales);
    return S_OK;
}

HRESULT TDayRegistersImpl::get_RefundTotal(long* Value)
{
    if (!Value) return E_POINTER;
    *Value = Sum(refunds);
    return S_OK;
}

HRESULT TDayRegistersImpl::Sales(long TaxNum, long* Value)
{
    return Amount(sales, TaxNum, Value);
}

HRESULT TDayRegistersImpl::Refunds(long TaxNum, long* Value)
{
    return Amount(refunds, TaxNum, Value);
}

// Six groups at every protocol level: the register keeps six day totals
// even where it takes only five rates.
HRESULT TDayRegistersImpl::get_Count(long* Value)
{
    if (!Value) return E_POINTER;
    *Value = kTaxGroups;
    return S_OK;
}

HRESULT TDayRegistersImpl::Init(Vudadaza_tlb::IFiscalPrinterIO* FiscPrn)
{
    try {
        printer.reset(FiscPrn);
        const HRESULT result = Refresh();
        // A failed first read leaves the printer attached, so Refresh can be called again later.
        return FAILED(result) ? result : S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TDayRegistersImpl::Refresh()
{
    try {
        if (!printer) return E_UNEXPECTED;
        UniqueBstr value;
        // Decoded into a local first, so a failed read leaves the previous snapshot whole.
        std::int32_t amounts[2 * kTaxGroups] = {};
        if (printer->GetDayRegisters(value.put()) != S_OK ||
            !ReadInt32Value(value.get(), amounts, 2 * kTaxGroups)) {
            return E_FAIL;
        }
        for (unsigned group = 0; group < kTaxGroups; ++group) {
            sales[group] = amounts[group];
            // Refunds follow the six sales: refunds[2] comes from amounts[8].
            refunds[group] = amounts[kTaxGroups + group];
        }
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

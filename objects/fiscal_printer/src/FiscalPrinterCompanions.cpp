// The companion access interface of the fiscal printer object: the four
// IFiscalPrinterIO operations that the Taxes and DayRegisters objects use,
// and the properties that create, cache and refresh those companions.

#include "FiscalPrinterImpl.h"

#include <array>

#include "CompanionCache.h"
#include "CompanionValues.h"
#include "FiscalPrinterCall.h"
#include "VudadazaTlb.h"

using namespace CompanionValues;

static_assert(kTaxGroups == Tavro::kSessionTaxGroups,
              "the companions and the session keep six groups");

HRESULT TFiscalPrinterImpl::SetTaxRates(long ProgPass, BSTR TaxRates, long TaxType, long TaxCount)
{
    return Call([&] {
        // The container's bytes as they are: the session reads 2 * TaxCount
        // of them, a missing byte counting as 0.
        const std::string rates =
            TaxRates ? std::string(reinterpret_cast<const char*>(BytesOf(TaxRates)),
                                   ::SysStringByteLen(TaxRates))
                     : std::string();
        return session.SetTaxRates(ProgPass, rates, TaxType, TaxCount);
    });
}

HRESULT TFiscalPrinterImpl::GetDayRegisters(BSTR* Values)
{
    if (!Values) return E_POINTER;
    return Call([&] {
        std::array<std::int32_t, 2 * kTaxGroups> amounts = {};
        const Tavro::SessionResult result = session.DayRegisters(amounts);
        if (result.Succeeded()) *Values = Int32Value(amounts.data(), 2 * kTaxGroups).release();
        return result;
    });
}

HRESULT TFiscalPrinterImpl::GetTaxRates(BSTR* TaxRates, long* TaxType)
{
    if (!TaxRates || !TaxType) return E_POINTER;
    return Call([&] {
        std::array<std::int32_t, kTaxGroups> rates = {};
        bool ratesRead = false;
        long type = 0;
        const Tavro::SessionResult result = session.TaxRates(rates, ratesRead, type);
        // The rates belong to the caller once read, even when the status
        // query after them failed.
        if (ratesRead) *TaxRates = Int32Value(rates.data(), kTaxGroups).release();
        if (result.Succeeded()) *TaxType = type;
        return result;
    });
}

HRESULT TFiscalPrinterImpl::GetTaxCount(long* Count)
{
    return get_TaxCount(Count);
}

HRESULT TFiscalPrinterImpl::get_TaxCount(long* Value)
{
    if (!Value) return E_POINTER;
    return Call([&] { return session.TaxCount(*Value); });
}

// The companions are cached uncounted and count their reference to this
// object instead (CompanionCache.h): a companion lives while a client holds
// it, and this object while a client holds it or one of its companions. So
// every read while a client keeps the companion returns that one companion,
// refreshed; once the client has let go of it, the next read makes a new one.
template <class Interface>
HRESULT TFiscalPrinterImpl::Companion(REFCLSID clsid, IUnknown*& cached, Interface** Value)
{
    if (!Value) return E_POINTER;
    *Value = nullptr;
    const auto body = [&]() -> HRESULT {
        const Tavro::SessionResult opened = session.RequireOpenedPort();
        if (!opened.Succeeded()) return HResultOf(opened);
        const auto unexpected = [this] { return HResultOf(session.RecordUnexpected()); };
        UniqueComRef<Vudadaza_tlb::IFiscalPrinterObjCtl> control;
        if (!cached) {
            if (!companionAccess) return unexpected();
            // Only an access interface that hears of a companion's end may
            // stand behind an uncounted cache.
            UniqueComRef<ICompanionCache> cache;
            if (FAILED(companionAccess->QueryInterface(IID_ICompanionCache,
                                                       reinterpret_cast<void**>(cache.put())))) {
                return unexpected();
            }
            UniqueComRef<IUnknown> made;
            if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown,
                                        reinterpret_cast<void**>(made.put())))) {
                return unexpected();
            }
            if (FAILED(OleRun(made.get()))) return unexpected();
            UniqueComRef<Interface> wanted;
            if (FAILED(made->QueryInterface(__uuidof(Interface),
                                            reinterpret_cast<void**>(wanted.put())))) {
                return unexpected();
            }
            if (FAILED(wanted->QueryInterface(__uuidof(Vudadaza_tlb::IFiscalPrinterObjCtl),
                                              reinterpret_cast<void**>(control.put())))) {
                return unexpected();
            }
            // The companion takes over this reference, even when its first
            // filling fails. Then nobody holds the new companion: it goes
            // when `wanted` and `made` are released, and the next read
            // makes another.
            companionAccess->AddRef();
            if (control->Init(companionAccess) != S_OK) return unexpected();
            if (Inherit(wanted.get()) != S_OK) return unexpected();
            cached = wanted.get();
            *Value = wanted.release();
            return HResultOf(session.Succeed());
        }
        if (FAILED(cached->QueryInterface(__uuidof(Vudadaza_tlb::IFiscalPrinterObjCtl),
                                          reinterpret_cast<void**>(control.put())))) {
            return unexpected();
        }
        if (FAILED(control->Refresh())) return unexpected();
        cached->AddRef();
        *Value = static_cast<Interface*>(cached);
        return HResultOf(session.Succeed());
    };
    try {
        return body();
    } catch (...) {
        return HResultOf(session.RecordUnexpected());
    }
}

void TFiscalPrinterImpl::CompanionGone(IUnknown* companion, const UnsavedTaxTable* unsaved) noexcept
{
    if (companion && taxesObject == companion) {
        taxesObject = nullptr;
        hasUnsavedTaxes = unsaved != nullptr;
        if (unsaved) unsavedTaxes = *unsaved;
    }
    if (companion && dayRegistersObject == companion) dayRegistersObject = nullptr;
}

// The new Taxes companion takes over the unsaved changes of the one that
// went, so they survive until they are saved.
HRESULT TFiscalPrinterImpl::Inherit(Vudadaza_tlb::ITaxes* taxes)
{
    if (!hasUnsavedTaxes) return S_OK;
    for (long group = 0; group < static_cast<long>(kTaxGroups); ++group) {
        if (taxes->SetTax(group, unsavedTaxes.rates[group]) != S_OK) return E_UNEXPECTED;
    }
    if (taxes->put_TaxType(unsavedTaxes.taxType) != S_OK) return E_UNEXPECTED;
    hasUnsavedTaxes = false;
    return S_OK;
}

HRESULT TFiscalPrinterImpl::get_Taxes(Vudadaza_tlb::ITaxes** Value)
{
    return Companion(Vudadaza_tlb::CLSID_Taxes, taxesObject, Value);
}

HRESULT TFiscalPrinterImpl::get_DayRegisters(Vudadaza_tlb::IDayRegisters** Value)
{
    return Companion(Vudadaza_tlb::CLSID_DayRegisters, dayRegistersObject, Value);
}

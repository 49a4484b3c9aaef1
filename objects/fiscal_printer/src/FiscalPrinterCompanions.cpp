// The companion access interface of the fiscal printer object: the four
// IFiscalPrinterIO operations that the Taxes and DayRegisters objects use,
// and the properties that create, cache and refresh those companions.

#include "FiscalPrinterImpl.h"

#include <memory>

#include "ArgumentRanges.h"
#include "CompanionCache.h"
#include "CompanionValues.h"
#include "VudadazaTlb.h"

using namespace CompanionValues;

namespace {

constexpr std::uint8_t kCompanionArea = 0x10;

// Six unsigned 16-bit rates.
constexpr std::uint16_t kTaxRatesAddress = 0x0150;
constexpr std::uint8_t kTaxRatesMemoryBytes = 12;

// Six records of five bytes per tax group: a 32-bit amount and a byte the
// objects do not use.
constexpr std::uint16_t kDaySalesAddress = 0x301D;
constexpr std::uint16_t kDayRefundsAddress = 0x30AD;
constexpr std::uint8_t kDayRecordBytes = 5;
constexpr std::uint8_t kDayRecordsMemoryBytes = kDayRecordBytes * kTaxGroups;

constexpr std::uint8_t kRateDecimals = 2;

} // namespace

bool TFiscalPrinterImpl::ReadRegisterMemory(std::uint16_t address, std::uint8_t count,
                                            std::uint8_t* bytes)
{
    std::uint8_t* raw = nullptr;
    std::uint8_t length = 0;
    const TavroDriverResult result = driver.ReadMemory(address, kCompanionArea, count, raw, length);
    const std::unique_ptr<std::uint8_t[]> answer(raw);
    // Status bits do not make the data less true.
    if (!ApplyDriverResult(result, true, false)) return false;
    if (!answer || length < count) {
        lastError = Tavro::eTavroProtocol;
        return false;
    }
    for (std::uint8_t i = 0; i < count; ++i) bytes[i] = answer[i];
    return true;
}

HRESULT TFiscalPrinterImpl::SetTaxRates(long ProgPass, BSTR TaxRates, long TaxType, long TaxCount)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return S_FALSE;
        // The whole count is judged, not only the byte that is sent, so that
        // 262 is refused rather than taken for 6; the same for the password,
        // of which the register takes 16 bits.
        if (TaxCount < 1 || TaxCount > static_cast<long>(kTaxGroups) ||
            !Tavro::Ranges::kProgrammingPassword.Holds(ProgPass)) {
            lastError = Tavro::eTavroBadParam;
            return S_FALSE;
        }
        std::uint8_t rates[2 * kTaxGroups] = {};
        CopyRateTable(TaxRates, static_cast<unsigned>(TaxCount), rates);
        const bool taxIncluded = TaxType == ::ttTavroNDS;
        return FinishExchange(driver.SetTaxRates(static_cast<std::uint16_t>(ProgPass & 0xFFFF),
                                                 static_cast<std::uint8_t>(TaxCount & 0xFF), rates,
                                                 kRateDecimals, taxIncluded));
    });
}

HRESULT TFiscalPrinterImpl::GetDayRegisters(BSTR* Values)
{
    if (!Values) return E_POINTER;
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        std::int32_t amounts[2 * kTaxGroups] = {};
        const std::uint16_t addresses[2] = {kDaySalesAddress, kDayRefundsAddress};
        for (int half = 0; half < 2; ++half) {
            std::uint8_t records[kDayRecordsMemoryBytes] = {};
            if (!ReadRegisterMemory(addresses[half], kDayRecordsMemoryBytes, records))
                return S_FALSE;
            for (unsigned group = 0; group < kTaxGroups; ++group) {
                amounts[half * kTaxGroups + group] = Int32At(records + kDayRecordBytes * group);
            }
        }
        *Values = Int32Value(amounts, 2 * kTaxGroups).release();
        return Finish(true);
    });
}

HRESULT TFiscalPrinterImpl::GetTaxRates(BSTR* TaxRates, long* TaxType)
{
    if (!TaxRates || !TaxType) return E_POINTER;
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        std::uint8_t table[kTaxRatesMemoryBytes] = {};
        if (!ReadRegisterMemory(kTaxRatesAddress, kTaxRatesMemoryBytes, table)) return S_FALSE;
        std::int32_t rates[kTaxGroups] = {};
        for (unsigned group = 0; group < kTaxGroups; ++group) {
            rates[group] = static_cast<std::int32_t>(table[2 * group] | table[2 * group + 1] << 8);
        }
        // The rates belong to the caller from here on, even when the status
        // query below fails.
        *TaxRates = Int32Value(rates, kTaxGroups).release();
        Status status;
        if (!ReadStatus(true, status)) return S_FALSE;
        *TaxType = status.turnoverTax ? ::ttTavroTurnover : ::ttTavroNDS;
        return Finish(true);
    });
}

HRESULT TFiscalPrinterImpl::GetTaxCount(long* Count)
{
    return get_TaxCount(Count);
}

// The register's tax groups at its level (the rulebook's): a question to the
// object's own state, no exchange with the register.
HRESULT TFiscalPrinterImpl::get_TaxCount(long* Value)
{
    if (!Value) return E_POINTER;
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        *Value = Tavro::TaxGroupCount(HasProtocolLevel(1) ? 1 : 0);
        return Finish(true);
    });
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
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        const auto unexpected = [this] {
            lastError = Tavro::eTavroUnexpected;
            return E_UNEXPECTED;
        };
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
            return Finish(true);
        }
        if (FAILED(cached->QueryInterface(__uuidof(Vudadaza_tlb::IFiscalPrinterObjCtl),
                                          reinterpret_cast<void**>(control.put())))) {
            return unexpected();
        }
        if (FAILED(control->Refresh())) return unexpected();
        cached->AddRef();
        *Value = static_cast<Interface*>(cached);
        return Finish(true);
    });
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

#pragma once
// A fiscal printer object on a fake register, reached through its
// companion interface as the Taxes and DayRegisters objects reach it, and
// small writers of the register memory those objects read.

#include <array>
#include <cstdint>

#include "CompanionCache.h"
#include "CompanionValues.h"
#include "PrinterFixture.h"
#include "VudadazaTlb.h"

// The fiscal printer's IFiscalPrinterIO as the automation shell gives it
// out, in the test fixture: it counts references, so a test sees who holds
// one, and never deletes itself. Like the shell's, it hears of companions
// that leave the printer's cache.
class PrinterAccess final : public Vudadaza_tlb::IFiscalPrinterIO, public ICompanionCache {
public:
    void Attach(TFiscalPrinterImpl& attached) { printer = &attached; }

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) ||
            IsEqualIID(riid, Vudadaza_tlb::IID_IFiscalPrinterIO)) {
            *object = static_cast<Vudadaza_tlb::IFiscalPrinterIO*>(this);
        } else if (IsEqualIID(riid, IID_ICompanionCache) && hearsOfCompanions) {
            *object = static_cast<ICompanionCache*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    void STDMETHODCALLTYPE CompanionGone(IUnknown* companion,
                                         const UnsavedTaxTable* unsaved) override
    {
        printer->CompanionGone(companion, unsaved);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }

    STDMETHODIMP SetTaxRates(long ProgPass, BSTR TaxRates, long TaxType, long TaxCount) override
    {
        return printer->SetTaxRates(ProgPass, TaxRates, TaxType, TaxCount);
    }
    STDMETHODIMP GetDayRegisters(BSTR* Values) override { return printer->GetDayRegisters(Values); }
    STDMETHODIMP GetTaxRates(BSTR* TaxRates, long* TaxType) override
    {
        return printer->GetTaxRates(TaxRates, TaxType);
    }
    STDMETHODIMP GetTaxCount(long* Count) override { return printer->GetTaxCount(Count); }

    ULONG references = 0;
    // Off: an access interface that cannot hear of companions leaving.
    bool hearsOfCompanions = true;

private:
    TFiscalPrinterImpl* printer = nullptr;
};

// Comes before the printer, so that it outlives the companions the
// printer caches and releases last.
struct PrinterAccessHolder {
    PrinterAccess access;
};

using Amounts = std::array<std::int32_t, 6>;

constexpr std::uint16_t kTaxRatesAddress = 0x0150;
constexpr std::uint16_t kDaySalesAddress = 0x301D;
constexpr std::uint16_t kDayRefundsAddress = 0x30AD;
constexpr std::uint8_t kSetTaxRatesCommand = 0x19;
constexpr std::uint8_t kReadMemoryCommand = 0x1C;
constexpr std::uint8_t kWrongPasswordByte = 21;

class CompanionTest : protected PrinterAccessHolder, public PrinterTest {
protected:
    CompanionTest() { access.Attach(printer); }

    // A counted reference for a companion's Init, which takes it over.
    Vudadaza_tlb::IFiscalPrinterIO* NewReference()
    {
        access.AddRef();
        return &access;
    }

    // Six records of a 32-bit amount and a fifth byte.
    void SetDayRecords(std::uint16_t address, const Amounts& amounts, std::uint8_t fifth = 0)
    {
        Bytes records;
        for (std::int32_t amount : amounts) {
            const auto bits = static_cast<std::uint32_t>(amount);
            for (int i = 0; i < 4; ++i)
                records.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
            records.push_back(fifth);
        }
        port.memory[address] = records;
    }

    // Six unsigned 16-bit rates.
    void SetRateTable(const std::array<std::uint16_t, 6>& rates)
    {
        Bytes table;
        for (std::uint16_t rate : rates) {
            table.push_back(static_cast<std::uint8_t>(rate));
            table.push_back(static_cast<std::uint8_t>(rate >> 8));
        }
        port.memory[kTaxRatesAddress] = table;
    }

    // The 32-bit numbers of a byte container, as many as it holds.
    static std::vector<std::int32_t> Numbers(BSTR value)
    {
        std::vector<std::int32_t> numbers;
        const UINT size = value ? ::SysStringByteLen(value) : 0;
        for (UINT at = 0; at + 4 <= size; at += 4) {
            numbers.push_back(
                CompanionValues::Int32At(reinterpret_cast<const std::uint8_t*>(value) + at));
        }
        return numbers;
    }

    std::size_t CountOf(std::uint8_t command) const
    {
        std::size_t count = 0;
        for (const Request& request : port.requests) count += request.command == command;
        return count;
    }
};

#pragma once
// How a fiscal printer and its Taxes and DayRegisters companions let go of
// each other.
//
// A companion holds a counted reference to its printer's IFiscalPrinterIO,
// so a companion a client still holds keeps its printer (and, when the
// printer is aggregated, the outer object) alive and working. The printer
// caches each companion through an uncounted pointer only: were it counted
// too, the two would keep each other alive once a client had read Taxes or
// DayRegisters, and a printer dropped without Close would keep its port
// open until the process ended. So when the last client reference goes,
// the printer goes with its port, and a companion goes when its last
// client reference goes.
//
// An uncounted pointer must not outlive its object: a companion, when it
// is destroyed or attached to another printer, tells the printer it was
// attached to through this internal interface, and the printer forgets the
// pointer. The printer caches a companion only when its IFiscalPrinterIO
// answers this interface, so no cached pointer can be left dangling. The
// interface is private to this server: it is not in the type library and
// has no marshaller, which is right, as a printer and its companions always
// live in one apartment.
//
// A Taxes companion that goes with unsaved changes hands them to its
// printer, which gives them to the next Taxes companion it makes: local
// changes survive until they are saved, as they did while the printer held
// its one companion for good. So a script that writes
//     p.Taxes.SetTax 0, 2000
//     p.Taxes.Save 30
// (each p.Taxes a temporary the script releases at once) still saves 2000.

#include <unknwn.h>

#include <cstdint>

#include "UniqueComRef.h"

// The unsaved table of a Taxes companion: six rates and the tax type.
struct UnsavedTaxTable {
    std::int32_t rates[6];
    long taxType;
};

// {1ECD0193-6CE5-4136-B856-DBCBDD732212}
constexpr IID IID_ICompanionCache = {
    0x1ecd0193, 0x6ce5, 0x4136, {0xb8, 0x56, 0xdb, 0xcb, 0xdd, 0x73, 0x22, 0x12}};

class ICompanionCache : public IUnknown {
public:
    // `companion` (the identity the printer cached: the companion's ITaxes
    // or IDayRegisters as IUnknown) is going away, leaving `unsaved` changes
    // (nullptr for none; read during the call only); never fails.
    virtual void STDMETHODCALLTYPE CompanionGone(IUnknown* companion,
                                                 const UnsavedTaxTable* unsaved) = 0;
};

namespace CompanionCache {

// Tells the printer behind `printer`, if it caches companions, that
// `companion` is leaving it.
inline void Leave(IUnknown* printer, IUnknown* companion,
                  const UnsavedTaxTable* unsaved = nullptr) noexcept
{
    if (!printer) return;
    UniqueComRef<ICompanionCache> cache;
    if (FAILED(printer->QueryInterface(IID_ICompanionCache, reinterpret_cast<void**>(cache.put()))))
        return;
    cache->CompanionGone(companion, unsaved);
}

} // namespace CompanionCache

// Soak of the automation server's object lifetimes: printers created and
// dropped over and over, with and without Open, with Taxes and DayRegisters
// read, held past the printer or not, and printers aggregated in an outer
// object, none of them closed. After every round every object must be gone
// (DllCanUnloadNow S_OK), the port handle closed (the process's handle
// count back at its baseline) and, over the whole run, the working set
// flat within a stated bound.
//
//     server_soak.exe --port N --count K [--bound-kib B] [--registered]
//
// It registers the VUDAdaza.dll beside it in the view of its bitness for
// the run (the printer creates its companions through the registry, as in
// a client's process) and unregisters it at the end. The register
// simulator must answer on COM<N>. Prints progress, the measurements and
// "soak: passed" or the failures; the exit code is 0 only when it passed.

#include <windows.h>
#include <objbase.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "UniqueComRef.h"
#include "VudadazaTlb.h"

using Vudadaza_tlb::IDayRegisters;
using Vudadaza_tlb::IFiscalPrinter;
using Vudadaza_tlb::ITaxes;

namespace {

int failures = 0;

void Fail(long round, const char* what, long value = 0)
{
    ++failures;
    if (failures <= 20) std::printf("FAIL round %ld: %s (%ld)\n", round, what, value);
    std::fflush(stdout);
}

// ---- Measurements ----------------------------------------------------

// The handles this process holds. The documented GetProcessHandleCount
// answers 0 under Wine, and the system's handle table
// (NtQuerySystemInformation) makes the server walk every handle of every
// process: in long runs that crashed the 64-bit wineserver, and with it
// every program of the session. So the count probes this process's own
// table, value by value, with GetHandleInformation. Handle values are
// multiples of 4 and a new handle takes the lowest free slot, so the table
// is dense at the bottom; the probe stops after a run of free slots far
// longer than any gap this program's rounds leave.
constexpr ULONG_PTR kHandleStep = 4;
constexpr ULONG_PTR kFreeRunEnd = 256;

long HandleCount()
{
    long count = 0;
    ULONG_PTR freeRun = 0;
    for (ULONG_PTR value = kHandleStep; freeRun < kFreeRunEnd; value += kHandleStep) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            freeRun = 0;
        } else {
            ++freeRun;
        }
    }
    return count;
}

SIZE_T WorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.WorkingSetSize;
}

// ---- An outer object aggregating a printer ---------------------------

// Counts its own destructions, so a round sees that the printer inside
// did not keep it alive.
class OuterObject final : public IUnknown {
public:
    static long destroyed;

    HRESULT Aggregate()
    {
        return CoCreateInstance(Vudadaza_tlb::CLSID_FiscalPrinter, this, CLSCTX_INPROC_SERVER,
                                IID_IUnknown, reinterpret_cast<void**>(inner.put()));
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, object) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --references;
        if (left == 0) {
            // Guards against a re-entrant delete while the inner object
            // goes (COM's aggregation rule).
            references = 1;
            delete this;
        }
        return left;
    }

private:
    ~OuterObject() { ++destroyed; }

    ULONG references = 1;
    UniqueComRef<IUnknown> inner;
};

long OuterObject::destroyed = 0;

// ---- The rounds ------------------------------------------------------

struct Soak {
    long port = 0;
    long round = 0;

    UniqueComRef<IFiscalPrinter> NewPrinter()
    {
        UniqueComRef<IFiscalPrinter> printer;
        const HRESULT hr = CoCreateInstance(Vudadaza_tlb::CLSID_FiscalPrinter, nullptr,
                                            CLSCTX_INPROC_SERVER, Vudadaza_tlb::IID_IFiscalPrinter,
                                            reinterpret_cast<void**>(printer.put()));
        if (FAILED(hr)) Fail(round, "CoCreateInstance FiscalPrinter", hr);
        return printer;
    }

    bool Open(IFiscalPrinter* printer)
    {
        const HRESULT hr = printer->Open(port);
        long code = -1;
        printer->get_ErrorCode(&code);
        if (hr != S_OK) Fail(round, "Open, error code", code);
        return hr == S_OK;
    }

    void ReadCompanions(IFiscalPrinter* printer, UniqueComRef<ITaxes>& taxes,
                        UniqueComRef<IDayRegisters>& registers)
    {
        HRESULT hr = printer->get_Taxes(taxes.put());
        if (hr != S_OK || !taxes) Fail(round, "Taxes", hr);
        hr = printer->get_DayRegisters(registers.put());
        if (hr != S_OK || !registers) Fail(round, "DayRegisters", hr);
    }

    // Created and dropped without Open.
    void Plain()
    {
        UniqueComRef<IFiscalPrinter> printer = NewPrinter();
        if (!printer) return;
        VARIANT_BOOL opened = VARIANT_TRUE;
        if (printer->get_IsOpened(&opened) != S_OK || opened) Fail(round, "IsOpened", opened);
    }

    // Opened and dropped without Close.
    void OpenedDropped()
    {
        UniqueComRef<IFiscalPrinter> printer = NewPrinter();
        if (printer) Open(printer.get());
    }

    // Opened, both companions read and let go, dropped without Close.
    void CompanionsRead()
    {
        UniqueComRef<IFiscalPrinter> printer = NewPrinter();
        if (!printer || !Open(printer.get())) return;
        UniqueComRef<ITaxes> taxes;
        UniqueComRef<IDayRegisters> registers;
        ReadCompanions(printer.get(), taxes, registers);
        // A second read while held gives the same companion.
        UniqueComRef<ITaxes> again;
        if (printer->get_Taxes(again.put()) != S_OK || again.get() != taxes.get())
            Fail(round, "second Taxes read is another object");
    }

    // The companions held past the printer: they keep it working, port
    // open, until they go too.
    void CompanionsOutliveThePrinter(long baseline)
    {
        UniqueComRef<ITaxes> taxes;
        UniqueComRef<IDayRegisters> registers;
        {
            UniqueComRef<IFiscalPrinter> printer = NewPrinter();
            if (!printer || !Open(printer.get())) return;
            ReadCompanions(printer.get(), taxes, registers);
        }
        if (!taxes || !registers) return;
        long count = 0;
        const HRESULT hr = taxes->get_Count(&count);
        if (hr != S_OK || (count != 5 && count != 6))
            Fail(round, "Taxes.Count without the printer", hr);
        if (HandleCount() <= baseline)
            Fail(round, "port closed while a companion holds the printer");
        registers.reset();
        taxes.reset();
    }

    // Aggregated in an outer object, a companion read: releasing the outer
    // object frees all of it.
    void Aggregated()
    {
        const long before = OuterObject::destroyed;
        {
            OuterObject* outer = new OuterObject;
            UniqueComRef<IUnknown> owner(outer);
            if (FAILED(outer->Aggregate())) {
                Fail(round, "aggregated creation");
                return;
            }
            UniqueComRef<IFiscalPrinter> printer;
            if (FAILED(owner->QueryInterface(Vudadaza_tlb::IID_IFiscalPrinter,
                                             reinterpret_cast<void**>(printer.put())))) {
                Fail(round, "aggregated IFiscalPrinter");
                return;
            }
            if (!Open(printer.get())) return;
            UniqueComRef<ITaxes> taxes;
            if (printer->get_Taxes(taxes.put()) != S_OK) Fail(round, "aggregated Taxes");
        }
        if (OuterObject::destroyed != before + 1) Fail(round, "outer object kept alive");
    }
};

long ArgValue(int argc, char** argv, const char* name, long fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::strtol(argv[i + 1], nullptr, 10);
    }
    return fallback;
}

bool HasFlag(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return true;
    }
    return false;
}

std::wstring ServerBesideProgram()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    std::wstring text(path, length);
    return text.substr(0, text.find_last_of(L"\\/") + 1) + L"VUDAdaza.dll";
}

} // namespace

int main(int argc, char** argv)
{
    Soak soak;
    soak.port = ArgValue(argc, argv, "--port", 0);
    const long count = ArgValue(argc, argv, "--count", 0);
    // The stated bound: the working set after the warm-up round may grow by
    // at most this much over the whole run, whatever its length (a printer
    // kept alive costs about 1.3 KiB, so 100,000 rounds would grow by
    // tens of megabytes).
    const long boundKib = ArgValue(argc, argv, "--bound-kib", 1024);
    // The test run registers the server once for every test that uses it;
    // removing it at the end would pull it from under the others.
    const bool registered = HasFlag(argc, argv, "--registered");
    if (soak.port <= 0 || count <= 0) {
        std::fprintf(stderr,
                     "usage: server_soak.exe --port N --count K [--bound-kib B] [--registered]\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;

    using EntryPoint = HRESULT(STDAPICALLTYPE*)();
    HMODULE server = LoadLibraryW(ServerBesideProgram().c_str());
    if (!server) {
        std::printf("FAIL cannot load VUDAdaza.dll (%lu)\n", GetLastError());
        return 1;
    }
    const auto entry = [server](const char* name) {
        return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(server, name)));
    };
    const EntryPoint canUnloadNow = entry("DllCanUnloadNow");
    const EntryPoint registerServer = entry("DllRegisterServer");
    const EntryPoint unregisterServer = entry("DllUnregisterServer");
    if (!canUnloadNow || !registerServer || !unregisterServer ||
        (!registered && registerServer() != S_OK)) {
        std::printf("FAIL cannot register VUDAdaza.dll\n");
        return 1;
    }

    // A warm-up of every kind of round, so that the runtime's caches (the
    // loaded type library, the apartment, the heap) are in place before the
    // baseline is taken.
    soak.round = -1;
    soak.Plain();
    soak.OpenedDropped();
    soak.CompanionsRead();
    soak.CompanionsOutliveThePrinter(-1);
    soak.Aggregated();
    const long baseline = HandleCount();
    const SIZE_T startSet = WorkingSet();
    long maxHandles = baseline;
    std::printf("baseline: handles %ld, working set %lu KiB\n", baseline,
                static_cast<unsigned long>(startSet / 1024));
    std::fflush(stdout);

    const long progressStep = count >= 10 ? count / 10 : 1;
    for (soak.round = 0; soak.round < count; ++soak.round) {
        switch (soak.round % 5) {
            case 0: soak.Plain(); break;
            case 1: soak.OpenedDropped(); break;
            case 2: soak.CompanionsRead(); break;
            case 3: soak.CompanionsOutliveThePrinter(baseline); break;
            default: soak.Aggregated(); break;
        }
        const long handles = HandleCount();
        if (handles > maxHandles) maxHandles = handles;
        if (handles > baseline)
            Fail(soak.round, "handles above the baseline (port left open?)", handles);
        if (canUnloadNow() != S_OK)
            Fail(soak.round, "DllCanUnloadNow is not S_OK: an object lives");
        if ((soak.round + 1) % progressStep == 0) {
            std::printf("progress: %ld of %ld rounds, handles %ld, working set %lu KiB\n",
                        soak.round + 1, count, handles,
                        static_cast<unsigned long>(WorkingSet() / 1024));
            std::fflush(stdout);
        }
    }

    const SIZE_T endSet = WorkingSet();
    const long growthKib = static_cast<long>(
        (static_cast<long long>(endSet) - static_cast<long long>(startSet)) / 1024);
    const long endHandles = HandleCount();
    std::printf("end: handles %ld (max %ld), working set %lu KiB, growth %ld KiB (bound %ld)\n",
                endHandles, maxHandles, static_cast<unsigned long>(endSet / 1024), growthKib,
                boundKib);
    if (growthKib > boundKib) Fail(count, "working set grew beyond the bound", growthKib);
    if (endHandles != baseline) Fail(count, "handles not back at the baseline", endHandles);
    const HRESULT unload = canUnloadNow();
    std::printf("DllCanUnloadNow: 0x%08lX\n", static_cast<unsigned long>(unload));
    if (unload != S_OK) Fail(count, "DllCanUnloadNow at the end", unload);
    if (!registered) unregisterServer();
    CoUninitialize();
    std::printf(failures ? "soak: %d failure(s)\n" : "soak: passed\n", failures);
    return failures ? 1 : 0;
}

// An early-bound client of VUDAdaza.FiscalPrinter in C++: it calls the
// interfaces through their vtables, as declared in VUDAdaza_h.h (written by
// widl from the type library and shipped next to VUDAdaza.dll).
//
// It opens the register's port, sells two loaves and 0.755 kg of cheese
// with 10 % off the cheese, pays 500.00 in cash (the register gives the
// change), reads the day's sales through DayRegisters, and then tries a
// cash-out larger than the drawer holds to show how a refusal looks from
// C++: the call returns S_FALSE, which is a success code, so FAILED(hr) is
// false and the reason is read from ErrorCode and ErrorMessage.
//
// Build with mingw-w64 (-static: the program then needs no compiler DLLs;
// i686-w64-mingw32-g++ for a 32-bit program and the 32-bit server):
//   x86_64-w64-mingw32-g++ -I<dir of VUDAdaza_h.h> sale_early_bound.cpp
//       -o sale_early_bound.exe -lole32 -loleaut32 -luuid -static
// Run with the number of the register's COM port (5 if left out):
//   sale_early_bound.exe 5
// Each step prints "Step: ErrorCode ErrorMessage", or "Name: value".

#include <windows.h>
#include <initguid.h> // makes the header define the CLSIDs and IIDs it declares

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

// widl gives the optional string arguments the default L"", which C++
// accepts only as a pointer to const.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wwrite-strings"
#include "VUDAdaza_h.h"
#pragma GCC diagnostic pop

namespace {

// A counted interface reference, released when it goes.
template <class Interface>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef()
    {
        if (value) value->Release();
    }
    Interface* get() const { return value; }
    Interface* operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
    Interface** put()
    {
        if (value) value->Release();
        value = nullptr;
        return &value;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

private:
    Interface* value = nullptr;
};

// A BSTR we own: made from a wide text, freed when it goes. The object
// copies what it needs during the call.
class Bstr {
public:
    explicit Bstr(const wchar_t* text = L"") : value(SysAllocString(text)) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(value); }
    BSTR get() const { return value; }
    BSTR* put()
    {
        SysFreeString(value);
        value = nullptr;
        return &value;
    }

private:
    BSTR value;
};

struct Apartment {
    // The server's objects live in a single-threaded apartment.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~Apartment()
    {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

// Console text: the wide message in the console's code page, as cscript
// writes it (866 on a Russian system).
void Print(const std::wstring& line)
{
    const std::wstring text = line + L"\n";
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
        DWORD written = 0;
        WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    UINT codePage = GetConsoleOutputCP();
    if (codePage == 0) codePage = GetOEMCP();
    const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0) return;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size,
                        nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// Prints "Step: ErrorCode ErrorMessage" and says whether the step
// succeeded. Only S_OK is success: S_FALSE is an ordinary failure whose
// reason is in ErrorCode; an error HRESULT means the call itself went wrong
// (E_UNEXPECTED, E_INVALIDARG for a discount type out of range).
bool Report(IFiscalPrinter* printer, const wchar_t* step, HRESULT hr)
{
    LONG code = -1;
    Bstr message;
    if (printer->get_ErrorCode(&code) != S_OK || printer->get_ErrorMessage(message.put()) != S_OK) {
        Print(std::wstring(step) + L": the error properties could not be read");
        return false;
    }
    std::wstring line = std::wstring(step) + L": " + std::to_wstring(code) + L" " +
                        (message.get() ? message.get() : L"");
    if (FAILED(hr)) {
        wchar_t text[16];
        swprintf(text, 16, L"%08lX", static_cast<unsigned long>(hr));
        line += L" (HRESULT 0x" + std::wstring(text) + L")";
    }
    Print(line);
    return hr == S_OK;
}

void PrintValue(const wchar_t* name, long value)
{
    Print(std::wstring(name) + L": " + std::to_wstring(value));
}

int Sell(IFiscalPrinter* printer, long port)
{
    if (!Report(printer, L"Open", printer->Open(port))) return 1;

    // Amounts are in kopecks; Count is whole units, or thousandths with
    // Partial = VARIANT_TRUE; TaxNum counts the register's tax groups from 0.
    bool sold = Report(printer, L"BeginReceipt", printer->BeginReceipt());
    {
        Bstr bread(L"Хлеб");
        sold = sold && Report(printer, L"PrintRecItem",
                              printer->PrintRecItem(bread.get(), 0, 4590, VARIANT_FALSE, 2, 101));
    }
    {
        Bstr cheese(L"Сыр весовой");
        sold =
            sold && Report(printer, L"PrintRecItem",
                           printer->PrintRecItem(cheese.get(), 1, 52000, VARIANT_TRUE, 755, 102));
    }
    {
        // 1000 is 10.00 % off the last item; early binding passes the
        // optional comment itself.
        Bstr comment(L"Скидка");
        sold = sold && Report(printer, L"PrintDiscountEx",
                              printer->PrintDiscountEx(dtTavroRelItemDisc, 1000, comment.get()));
    }
    {
        Bstr none(L"");
        sold = sold &&
               Report(printer, L"Payment", printer->Payment(ptTavroCashPay, 50000, none.get()));
    }
    if (!sold) {
        // The receipt is cancelled rather than left half done (see the
        // recovery guide for a time-out in the middle of one).
        Report(printer, L"Reset", printer->Reset());
        printer->Close();
        return 1;
    }
    VARIANT_BOOL open = VARIANT_TRUE;
    if (printer->get_SalesRecOpened(&open) == S_OK) PrintValue(L"SalesRecOpened", open);

    ComRef<IDayRegisters> day;
    if (Report(printer, L"DayRegisters", printer->get_DayRegisters(day.put())) && day) {
        LONG total = 0, group0 = 0, group1 = 0;
        if (day->get_Total(&total) == S_OK) PrintValue(L"Total", total);
        if (day->Sales(0, &group0) == S_OK) PrintValue(L"Sales(0)", group0);
        if (day->Sales(1, &group1) == S_OK) PrintValue(L"Sales(1)", group1);
    }

    // A refusal: S_FALSE passes FAILED(), so test the result against S_OK.
    const HRESULT hr = printer->CashOut(99999999);
    PrintValue(L"CashOutFailedMacro", FAILED(hr) ? 1 : 0);
    Report(printer, L"CashOut", hr);

    LONG cash = 0;
    if (Report(printer, L"CashSum", printer->get_CashSum(&cash))) PrintValue(L"Cash", cash);

    Report(printer, L"Close", printer->Close());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const long port = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 5;
    Apartment apartment;
    if (FAILED(apartment.hr)) {
        std::fprintf(stderr, "CoInitializeEx failed: 0x%08lX\n",
                     static_cast<unsigned long>(apartment.hr));
        return 1;
    }
    ComRef<IFiscalPrinter> printer;
    const HRESULT created = CoCreateInstance(CLSID_FiscalPrinter, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IFiscalPrinter, printer.putVoid());
    if (FAILED(created)) {
        std::fprintf(stderr,
                     "cannot create VUDAdaza.FiscalPrinter (0x%08lX): is VUDAdaza.dll of this "
                     "bitness registered with regsvr32?\n",
                     static_cast<unsigned long>(created));
        return 1;
    }
    return Sell(printer.get(), port);
}

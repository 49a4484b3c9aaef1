// Two fiscal printer objects on two ports, each driven by a thread of its
// own in one process, as a POS program with two registers would: the
// exchange log must keep their lines whole.
//
// usage: log_threads PORT1 PORT2 ROUNDS
// Each round feeds the paper and asks for an item line without a receipt
// (a failure of the object, which is logged too). Exit 0 when every feed
// succeeded and every item line failed as it must.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "FiscalPrinterImpl.h"

namespace {

std::atomic<int> g_faults{0};

void Drive(long port, int rounds)
{
    TFiscalPrinterImpl printer;
    if (printer.OpenEx(port, 9600) != S_OK) {
        std::fprintf(stderr, "log_threads: cannot open COM%ld\n", port);
        ++g_faults;
        return;
    }
    BSTR name = SysAllocString(L"Item");
    for (int i = 0; i < rounds; ++i) {
        if (printer.Feed() != S_OK) ++g_faults;
        if (printer.PrintRecItem(name, 1, 100, VARIANT_FALSE, 1, 0) != S_FALSE) ++g_faults;
    }
    SysFreeString(name);
    printer.Close();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: log_threads PORT1 PORT2 ROUNDS\n");
        return 2;
    }
    const int rounds = std::atoi(argv[3]);
    std::thread first(Drive, std::atol(argv[1]), rounds);
    std::thread second(Drive, std::atol(argv[2]), rounds);
    first.join();
    second.join();
    if (g_faults) std::fprintf(stderr, "log_threads: %d unexpected result(s)\n", g_faults.load());
    return g_faults ? 1 : 0;
}

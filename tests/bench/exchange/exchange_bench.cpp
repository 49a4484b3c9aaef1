// Times whole exchanges of the driver with a register on a COM port and sets
// each against the wire time of the bytes it moved: request plus answer, ten
// bit times a byte (start, eight data bits, stop) at the line speed. A ratio
// near 1 means the driver adds nothing to what the line itself costs.
//
// Against the simulator on a pty only the answer is paced: the request
// reaches it at once, where a real line would take its wire time first. So
// besides the plain ratio the table shows the "line" ratio, which adds the
// request's wire time back as a real line would charge it, and the overhead:
// what the exchange took beyond the paced answer (driver, Wine, pty).
//
// Then it counts the exchanges of a sales receipt and of a cash in as the
// fiscal printer object runs them, against the requests the register itself
// needs for them (the item lines, the payment and the status query that
// tells whether the payment closed the receipt; the cash in alone). The
// object's checks of its arguments and of ambiguous answers must not add a
// round trip to a sale.
//
// With "silent" after the arguments it times what a register that does not
// answer costs instead: every request waits out the one-byte time-out
// (kTavroByteTimeoutMs), and an item line the register did not take is
// followed by the status re-read the fiscal printer object makes to follow
// the receipt, so it costs two of them.
//
// With LOGFOLDER it then sets the exchange log against no log: each exchange
// runs in four blocks, off, on, on, off (so a drift of the line counts the
// same on both sides), the log switched by VUDADAZA_LOG and a reopening of
// the port, and the table gives the time with the log over the time without.
//
// usage: exchange_bench PORT BAUD REPEATS [silent | LOGFOLDER]
#include "FiscalPrinterImpl.h"
#include "TavroDriver.h"
#include "TavroPort.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts every byte that crosses its lines in either direction.
class CountingPort : public ITavroPort {
public:
    explicit CountingPort(std::unique_ptr<ITavroPort> inner) : inner_(std::move(inner)) {}

    std::unique_ptr<ITavroLine> Open(std::uint8_t portNumber, std::uint32_t baudRate,
                                     TavroOpenFailure& reason) override
    {
        std::unique_ptr<ITavroLine> line = inner_->Open(portNumber, baudRate, reason);
        if (!line) return nullptr;
        return std::unique_ptr<ITavroLine>(new Line(*this, std::move(line)));
    }

    std::uint64_t requestBytes = 0;
    std::uint64_t answerBytes = 0;
    std::uint64_t requests = 0;

private:
    class Line final : public ITavroLine {
    public:
        Line(CountingPort& port, std::unique_ptr<ITavroLine> inner)
            : port_(port), inner_(std::move(inner))
        {}
        bool Setup(std::uint32_t baudRate) override { return inner_->Setup(baudRate); }
        void Purge() override { inner_->Purge(); }
        bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) override
        {
            const bool ok = inner_->Write(data, length, written);
            port_.requestBytes += written;
            ++port_.requests;
            return ok;
        }
        bool ReadByte(std::uint8_t& byte) override
        {
            const bool ok = inner_->ReadByte(byte);
            if (ok) ++port_.answerBytes;
            return ok;
        }
        bool Close() override { return inner_->Close(); }
        std::uint64_t Milliseconds() override { return inner_->Milliseconds(); }

    private:
        CountingPort& port_;
        std::unique_ptr<ITavroLine> inner_;
    };

    std::unique_ptr<ITavroPort> inner_;
};

double Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Exchange {
    const char* name;
    std::function<TavroDriverResult(TTavroDriver&)> run;
};

TavroDriverResult ReadStatus(TTavroDriver& d)
{
    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    const TavroDriverResult r = d.GetStatus(data, length);
    delete[] data;
    return r;
}

struct SilentExchange {
    const char* name;
    int requests; // requests one run makes
    std::function<TavroDriverResult(TTavroDriver&)> run;
};

// Seconds a run costs against a register that stays silent, and per request.
int RunSilent(TTavroDriver& driver, CountingPort& port, int repeats)
{
    const std::vector<SilentExchange> exchanges = {
        {"GetStatus", 1, ReadStatus},
        {"SaleItem+status", 2,
         [](TTavroDriver& d) {
             const TavroDriverResult r = d.SaleItem(1000, 3, false, 1250, 0x81, "Bread", 7);
             if (r != drNoAnswer) return r;
             return ReadStatus(d);
         }},
    };
    std::printf("%-16s %7s %8s %9s %9s %6s\n", "silent register", "repeats", "requests", "s/run",
                "s/request", "in");
    int rc = 0;
    for (const SilentExchange& exchange : exchanges) {
        port.answerBytes = 0;
        int done = 0;
        const double started = Now();
        for (; done < repeats; ++done) {
            const TavroDriverResult result = exchange.run(driver);
            if (result != drNoAnswer) {
                std::fprintf(stderr, "exchange_bench: %s gave result %d, not \"no answer\"\n",
                             exchange.name, result);
                rc = 1;
                break;
            }
        }
        if (done < repeats) continue;
        const double perRun = (Now() - started) / repeats;
        std::printf("%-16s %7d %8d %9.2f %9.2f %6llu\n", exchange.name, repeats, exchange.requests,
                    perRun, perRun / exchange.requests,
                    static_cast<unsigned long long>(port.answerBytes));
    }
    return rc;
}

// Milliseconds an exchange, over `repeats` runs; negative when one failed.
double TimeBlock(TTavroDriver& driver, const Exchange& exchange, int repeats)
{
    const double started = Now();
    for (int i = 0; i < repeats; ++i) {
        const TavroDriverResult result = exchange.run(driver);
        if (result != drOk && result != drStatusFlags) return -1.0;
    }
    return (Now() - started) * 1000.0 / repeats;
}

// Reopens the port with the log switched as asked: the driver reads the
// switch when it opens a port.
bool Reopen(TTavroDriver& driver, int portNumber, long baud, const char* logFolder)
{
    driver.ClosePort();
    SetEnvironmentVariableA("VUDADAZA_LOG", logFolder);
    return driver.OpenPort(static_cast<std::uint8_t>(portNumber),
                           static_cast<std::uint32_t>(baud)) == drOk &&
           driver.IsLogOn() == (logFolder != nullptr);
}

// The log against no log, in blocks off, on, on, off. Returns the exit code.
int CompareLog(TTavroDriver& driver, const std::vector<Exchange>& exchanges, int portNumber,
               long baud, int repeats, const char* logFolder)
{
    std::printf("\nexchange log at %ld baud: off, on, on, off in blocks of %d\n", baud, repeats);
    std::printf("%-14s %11s %11s %9s\n", "exchange", "ms log off", "ms log on", "on/off");
    double totalOff = 0.0;
    double totalOn = 0.0;
    for (const Exchange& exchange : exchanges) {
        double off = 0.0;
        double on = 0.0;
        bool failed = false;
        for (const char* folder : {static_cast<const char*>(nullptr), logFolder, logFolder,
                                   static_cast<const char*>(nullptr)}) {
            if (!Reopen(driver, portNumber, baud, folder)) {
                std::fprintf(stderr, "exchange_bench: cannot reopen COM%d\n", portNumber);
                return 1;
            }
            const double ms = TimeBlock(driver, exchange, repeats);
            if (ms < 0) failed = true;
            (folder ? on : off) += ms / 2.0;
        }
        if (failed) {
            std::fprintf(stderr, "exchange_bench: %s failed while comparing the log\n",
                         exchange.name);
            return 1;
        }
        totalOff += off;
        totalOn += on;
        std::printf("%-14s %11.2f %11.2f %9.4f\n", exchange.name, off, on, on / off);
    }
    Reopen(driver, portNumber, baud, nullptr);
    const double ratio = totalOn / totalOff;
    std::printf("%-14s %11.2f %11.2f %9.4f  (%s 1%%)\n", "all", totalOff, totalOn, ratio,
                ratio <= 1.01 ? "within" : "NOT within");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool silent = argc == 5 && std::string(argv[4]) == "silent";
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: exchange_bench PORT BAUD REPEATS [silent | LOGFOLDER]\n");
        return 2;
    }
    const int portNumber = std::atoi(argv[1]);
    const long baud = std::atol(argv[2]);
    const int repeats = std::atoi(argv[3]);
    if (portNumber < 1 || portNumber > 255 || baud <= 0 || repeats < 1) {
        std::fprintf(stderr, "exchange_bench: bad arguments\n");
        return 2;
    }

    const char* logFolder = argc == 5 && !silent ? argv[4] : nullptr;
    // The first table is without the log, whatever the machine's switch.
    SetEnvironmentVariableA("VUDADAZA_LOG", nullptr);

    CountingPort port(CreateTavroWin32Port());
    TTavroDriver driver(port);
    if (driver.OpenPort(static_cast<std::uint8_t>(portNumber), static_cast<std::uint32_t>(baud)) !=
        drOk) {
        std::fprintf(stderr, "exchange_bench: cannot open COM%d\n", portNumber);
        return 1;
    }

    if (silent) {
        const int rc = RunSilent(driver, port, repeats);
        driver.ClosePort();
        return rc;
    }

    const std::vector<Exchange> exchanges = {
        {"GetStatus",
         [](TTavroDriver& d) {
             std::uint8_t* data = nullptr;
             std::uint32_t length = 0;
             const TavroDriverResult r = d.GetStatus(data, length);
             delete[] data;
             return r;
         }},
        {"Feed", [](TTavroDriver& d) { return d.Feed(); }},
        // The longest request that leaves the register's state as it was: a
        // receipt header line of 36 characters.
        {"ReceiptText36",
         [](TTavroDriver& d) {
             return d.SetReceiptText(true, "Header line of thirty-six characters");
         }},
        {"ReadMemory127",
         [](TTavroDriver& d) {
             std::uint8_t* data = nullptr;
             std::uint8_t length = 0;
             const TavroDriverResult r = d.ReadMemory(0x3000, 0x10, 127, data, length);
             delete[] data;
             return r;
         }},
        {"PrintXReport", [](TTavroDriver& d) { return d.PrintXReport(0); }},
    };

    std::printf("%-14s %7s %5s %5s %11s %9s %6s %6s %9s\n", "exchange", "repeats", "out", "in",
                "ms/exchange", "wire ms", "ratio", "line", "overhead");
    const double byteMs = 10.0 * 1000.0 / static_cast<double>(baud);
    int rc = 0;
    for (const Exchange& exchange : exchanges) {
        port.requestBytes = 0;
        port.answerBytes = 0;
        int done = 0;
        const double started = Now();
        for (; done < repeats; ++done) {
            const TavroDriverResult result = exchange.run(driver);
            if (result != drOk && result != drStatusFlags) {
                std::fprintf(stderr,
                             "exchange_bench: %s failed with result %d after %d exchanges\n",
                             exchange.name, result, done);
                rc = 1;
                break;
            }
        }
        // A failed run says nothing about the line: no figures for it.
        if (done < repeats) continue;
        const double perExchangeMs = (Now() - started) * 1000.0 / repeats;
        const double requestMs = static_cast<double>(port.requestBytes) / repeats * byteMs;
        const double answerMs = static_cast<double>(port.answerBytes) / repeats * byteMs;
        const double wireMs = requestMs + answerMs;
        std::printf("%-14s %7d %5.1f %5.1f %11.2f %9.2f %6.3f %6.3f %9.2f\n", exchange.name,
                    repeats, static_cast<double>(port.requestBytes) / repeats,
                    static_cast<double>(port.answerBytes) / repeats, perExchangeMs, wireMs,
                    perExchangeMs / wireMs, (perExchangeMs + requestMs) / wireMs,
                    perExchangeMs - answerMs);
    }

    // The requests a sales receipt of two lines paid in cash needs, and a
    // cash in, sent straight by the driver.
    port.requests = 0;
    bool bareOk = true;
    for (const char* name : {"Bench bread", "Bench milk"})
        bareOk = driver.SaleItem(1, 0, false, 100, 0x80, name, 0) == drOk && bareOk;
    bareOk = driver.Payment(3, 0, true, "") == drOk && bareOk;
    {
        std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        bareOk = driver.GetStatus(data, length) == drOk && bareOk;
        delete[] data;
    }
    const std::uint64_t bareSale = port.requests;
    port.requests = 0;
    bareOk = driver.CashIn(100) == drOk && bareOk;
    const std::uint64_t bareCashIn = port.requests;
    if (rc == 0 && logFolder)
        rc = CompareLog(driver, exchanges, portNumber, baud, repeats, logFolder);
    driver.ClosePort();

    // The same through the fiscal printer object, on a connection of its own.
    CountingPort objectLine(CreateTavroWin32Port());
    TFiscalPrinterImpl printer(objectLine);
    if (printer.Open(portNumber) != S_OK) {
        std::fprintf(stderr, "exchange_bench: the fiscal printer object cannot open COM%d\n",
                     portNumber);
        return 1;
    }
    BSTR bread = SysAllocString(L"Bench bread");
    BSTR milk = SysAllocString(L"Bench milk");
    objectLine.requests = 0;
    bool objectOk = printer.BeginReceipt() == S_OK;
    objectOk = printer.PrintRecItem(bread, 0, 100, VARIANT_FALSE, 1, 0) == S_OK && objectOk;
    objectOk = printer.PrintRecItem(milk, 0, 100, VARIANT_FALSE, 1, 0) == S_OK && objectOk;
    objectOk = printer.Payment(3, 0, nullptr) == S_OK && objectOk;
    const std::uint64_t objectSale = objectLine.requests;
    objectLine.requests = 0;
    objectOk = printer.CashIn(100) == S_OK && objectOk;
    const std::uint64_t objectCashIn = objectLine.requests;
    printer.Close();
    SysFreeString(bread);
    SysFreeString(milk);

    std::printf("\n%-34s %9s %9s %6s\n", "exchanges of", "register", "object", "extra");
    std::printf("%-34s %9llu %9llu %6lld\n", "sales receipt (2 lines, cash)",
                static_cast<unsigned long long>(bareSale),
                static_cast<unsigned long long>(objectSale),
                static_cast<long long>(objectSale) - static_cast<long long>(bareSale));
    // The cash sum read before a cash movement is what lets an ambiguous
    // answer be judged; a clean answer reads nothing back.
    std::printf("%-34s %9llu %9llu %6lld\n", "cash in (sum read before it)",
                static_cast<unsigned long long>(bareCashIn),
                static_cast<unsigned long long>(objectCashIn),
                static_cast<long long>(objectCashIn) - static_cast<long long>(bareCashIn));
    if (!bareOk || !objectOk) {
        std::fprintf(stderr, "exchange_bench: the register refused the sale or the cash in\n");
        rc = 1;
    }
    return rc;
}

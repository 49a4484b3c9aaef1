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
// usage: exchange_bench PORT BAUD REPEATS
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

// Counts every byte that crosses the line in either direction.
class CountingPort : public ITavroPort {
public:
    explicit CountingPort(std::unique_ptr<ITavroPort> inner) : inner_(std::move(inner)) {}

    TavroPortHandle Open(std::uint8_t portNumber) override { return inner_->Open(portNumber); }
    bool Setup(TavroPortHandle port, std::uint32_t baudRate) override
    {
        return inner_->Setup(port, baudRate);
    }
    void Purge(TavroPortHandle port) override { inner_->Purge(port); }
    bool Write(TavroPortHandle port, const std::uint8_t* data, std::uint32_t length,
               std::uint32_t& written) override
    {
        const bool ok = inner_->Write(port, data, length, written);
        requestBytes += written;
        return ok;
    }
    bool ReadByte(TavroPortHandle port, std::uint8_t& byte) override
    {
        const bool ok = inner_->ReadByte(port, byte);
        if (ok) ++answerBytes;
        return ok;
    }
    bool Close(TavroPortHandle port) override { return inner_->Close(port); }
    std::uint64_t Milliseconds() override { return inner_->Milliseconds(); }

    std::uint64_t requestBytes = 0;
    std::uint64_t answerBytes = 0;

private:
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: exchange_bench PORT BAUD REPEATS\n");
        return 2;
    }
    const int portNumber = std::atoi(argv[1]);
    const long baud = std::atol(argv[2]);
    const int repeats = std::atoi(argv[3]);
    if (portNumber < 1 || portNumber > 255 || baud <= 0 || repeats < 1) {
        std::fprintf(stderr, "exchange_bench: bad arguments\n");
        return 2;
    }

    CountingPort port(CreateTavroWin32Port());
    TTavroDriver driver(port);
    if (driver.OpenPort(static_cast<std::uint8_t>(portNumber), static_cast<std::uint32_t>(baud)) !=
        drOk) {
        std::fprintf(stderr, "exchange_bench: cannot open COM%d\n", portNumber);
        return 1;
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
    driver.ClosePort();
    return rc;
}

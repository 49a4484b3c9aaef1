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
// It also counts the exchanges of Open and of a one-sale script as a POS
// runs it (Open, the receipt, Close), so a change in what Open asks shows.
//
// With "tcp" it times the network line instead: PORT is a port number
// mapped to the simulator's TCP address HOST:TCPPORT, and every exchange
// (a status request) is timed through the driver and through a raw Winsock
// client that writes the same frame and reads the answer with whatever
// recv gives, in the same run, in blocks raw, driver, driver, raw (the
// simulator serves one client at a time, so each block has its own
// connection). The ratio driver/raw is what the driver's line adds.
//
// usage: exchange_bench PORT BAUD REPEATS [silent | LOGFOLDER]
//        exchange_bench tcp PORT HOST:TCPPORT REPEATS
#include <winsock2.h>
#include <ws2tcpip.h>

#include "FiscalPrinterImpl.h"
#include "TavroDriver.h"
#include "TavroPort.h"
#include "TavroPortMap.h"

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
    std::vector<std::uint8_t> data;
    return d.GetStatus(data);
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

// The status request with sequence `seq`, stuffed, as the driver writes it.
std::vector<char> StatusFrame(std::uint8_t seq)
{
    std::vector<char> frame = {0x10, 0x02};
    const std::uint8_t body[] = {seq, 0x00, static_cast<std::uint8_t>(0 - seq)};
    for (std::uint8_t b : body) {
        frame.push_back(static_cast<char>(b));
        if (b == 0x10) frame.push_back(0x10);
    }
    frame.push_back(0x10);
    frame.push_back(0x03);
    return frame;
}

// A raw Winsock client of the register: one request, then recv until the
// answer's DLE ETX (an even number of DLE before it).
class RawClient {
public:
    bool Connect(const TavroPortAddress& address)
    {
        addrinfo hints = {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints,
                        &found) != 0)
            return false;
        for (addrinfo* ai = found; ai && s_ == INVALID_SOCKET; ai = ai->ai_next) {
            s_ = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
            if (s_ == INVALID_SOCKET) continue;
            if (connect(s_, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) != 0) {
                closesocket(s_);
                s_ = INVALID_SOCKET;
            }
        }
        freeaddrinfo(found);
        if (s_ == INVALID_SOCKET) return false;
        BOOL noDelay = TRUE;
        setsockopt(s_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                   sizeof noDelay);
        DWORD timeout = 5000;
        setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        return true;
    }
    ~RawClient()
    {
        if (s_ != INVALID_SOCKET) closesocket(s_);
    }
    bool Exchange()
    {
        seq_ = static_cast<std::uint8_t>(seq_ % 254 + 1);
        const std::vector<char> frame = StatusFrame(seq_);
        if (send(s_, frame.data(), static_cast<int>(frame.size()), 0) !=
            static_cast<int>(frame.size()))
            return false;
        char buffer[1024];
        std::size_t dles = 0;
        char last = 0, beforeLast = 0;
        std::size_t total = 0;
        for (;;) {
            const int n = recv(s_, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            for (int i = 0; i < n; ++i) {
                beforeLast = last;
                last = buffer[i];
                if (last == 0x10) ++dles;
                ++total;
                if (total >= 3 && beforeLast == 0x10 && last == 0x03 && dles % 2 == 0)
                    return i == n - 1;
            }
        }
    }

private:
    SOCKET s_ = INVALID_SOCKET;
    std::uint8_t seq_ = 0;
};

// Milliseconds an exchange over a block of `repeats`; negative on failure.
double RawBlock(const TavroPortAddress& address, int repeats)
{
    RawClient client;
    if (!client.Connect(address)) return -1.0;
    if (!client.Exchange()) return -1.0; // the connection's first exchange is not timed
    const double started = Now();
    for (int i = 0; i < repeats; ++i)
        if (!client.Exchange()) return -1.0;
    return (Now() - started) * 1000.0 / repeats;
}

double DriverBlock(int portNumber, int repeats)
{
    TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
    if (driver.OpenPort(static_cast<std::uint8_t>(portNumber), 9600) != drOk) return -1.0;
    if (ReadStatus(driver) != drOk) return -1.0;
    const double started = Now();
    for (int i = 0; i < repeats; ++i)
        if (ReadStatus(driver) != drOk) return -1.0;
    const double ms = (Now() - started) * 1000.0 / repeats;
    driver.ClosePort();
    return ms;
}

int RunTcp(int portNumber, const TavroPortAddress& address, int repeats)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    double raw = 0.0, through = 0.0;
    bool failed = false;
    for (const bool viaDriver : {false, true, true, false}) {
        const double ms = viaDriver ? DriverBlock(portNumber, repeats) : RawBlock(address, repeats);
        if (ms < 0) failed = true;
        (viaDriver ? through : raw) += ms / 2.0;
        // The simulator takes the next client once it has seen this one go.
        Sleep(100);
    }
    WSACleanup();
    if (failed) {
        std::fprintf(stderr, "exchange_bench: a TCP block failed (COM%d, %s:%u)\n", portNumber,
                     address.host.c_str(), address.port);
        return 1;
    }
    std::printf("%-26s %7s %12s %12s %8s\n", "TCP (blocks raw, driver x2, raw)", "repeats",
                "raw ms", "driver ms", "ratio");
    std::printf("%-26s %7d %12.3f %12.3f %8.2f\n", "GetStatus", repeats, raw, through,
                through / raw);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "tcp") {
        TavroPortAddress address;
        std::string why;
        const int portNumber = std::atoi(argv[2]);
        const int repeats = std::atoi(argv[4]);
        if (portNumber < 1 || portNumber > 255 || repeats < 1 ||
            !ParseTavroPortAddress(argv[3], address, why)) {
            std::fprintf(stderr, "exchange_bench: bad arguments %s\n", why.c_str());
            return 2;
        }
        SetEnvironmentVariableA("VUDADAZA_LOG", nullptr);
        return RunTcp(portNumber, address, repeats);
    }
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
    TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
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
             std::vector<std::uint8_t> data;
             return d.GetStatus(data);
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
             std::vector<std::uint8_t> data;
             return d.ReadMemory(0x3000, 0x10, 127, data);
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
        std::vector<std::uint8_t> data;
        bareOk = driver.GetStatus(data) == drOk && bareOk;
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
    objectLine.requests = 0;
    const bool opened = printer.Open(portNumber) == S_OK;
    const std::uint64_t objectOpen = objectLine.requests;
    if (!opened) {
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
    // A one-sale script as a POS runs it: Open, the receipt, Close.
    objectLine.requests = 0;
    objectOk = printer.Open(portNumber) == S_OK && objectOk;
    objectOk = printer.BeginReceipt() == S_OK && objectOk;
    objectOk = printer.PrintRecItem(bread, 0, 100, VARIANT_FALSE, 1, 0) == S_OK && objectOk;
    objectOk = printer.PrintRecItem(milk, 0, 100, VARIANT_FALSE, 1, 0) == S_OK && objectOk;
    objectOk = printer.Payment(3, 0, nullptr) == S_OK && objectOk;
    printer.Close();
    const std::uint64_t objectScript = objectLine.requests;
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
    // What opening asks the register before the first command, and a
    // whole one-sale script: the register itself needs one status answer
    // for the cancel check and the firmware version.
    std::printf("%-34s %9d %9llu %6lld\n", "Open", 1, static_cast<unsigned long long>(objectOpen),
                static_cast<long long>(objectOpen) - 1);
    std::printf("%-34s %9llu %9llu %6lld\n", "one-sale script (Open..Close)",
                static_cast<unsigned long long>(bareSale + 1),
                static_cast<unsigned long long>(objectScript),
                static_cast<long long>(objectScript) - static_cast<long long>(bareSale + 1));
    if (!bareOk || !objectOk) {
        std::fprintf(stderr, "exchange_bench: the register refused the sale or the cash in\n");
        rc = 1;
    }
    return rc;
}

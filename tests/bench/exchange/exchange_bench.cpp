// Times whole exchanges of the driver with a register on a COM port and sets
// each against the wire time of the bytes it moved: request plus answer, ten
// bit times a byte (start, eight data bits, stop) at the line speed. A ratio
// near 1 means the driver adds nothing to what the line itself costs.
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
  bool Setup(TavroPortHandle port, std::uint32_t baudRate) override { return inner_->Setup(port, baudRate); }
  void Purge(TavroPortHandle port) override { inner_->Purge(port); }
  bool Write(TavroPortHandle port, const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) override {
    const bool ok = inner_->Write(port, data, length, written);
    bytes += written;
    return ok;
  }
  bool ReadByte(TavroPortHandle port, std::uint8_t& byte) override {
    const bool ok = inner_->ReadByte(port, byte);
    if (ok) {
      ++bytes;
      ++answerBytes;
    }
    return ok;
  }
  bool Close(TavroPortHandle port) override { return inner_->Close(port); }

  std::uint64_t bytes = 0;
  std::uint64_t answerBytes = 0;

 private:
  std::unique_ptr<ITavroPort> inner_;
};

double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Exchange {
  const char* name;
  std::function<TavroDriverResult(TTavroDriver&)> run;
};

}  // namespace

int main(int argc, char** argv) {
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
  if (driver.OpenPort(static_cast<std::uint8_t>(portNumber), static_cast<std::uint32_t>(baud)) != drOk) {
    std::fprintf(stderr, "exchange_bench: cannot open COM%d\n", portNumber);
    return 1;
  }

  const std::vector<Exchange> exchanges = {
      {"GetStatus", [](TTavroDriver& d) {
         std::uint8_t* data = nullptr;
         std::uint32_t length = 0;
         const TavroDriverResult r = d.GetStatus(data, length);
         delete[] data;
         return r;
       }},
      {"Feed", [](TTavroDriver& d) { return d.Feed(); }},
      {"ReadMemory127", [](TTavroDriver& d) {
         std::uint8_t* data = nullptr;
         std::uint8_t length = 0;
         const TavroDriverResult r = d.ReadMemory(0x3000, 0x10, 127, data, length);
         delete[] data;
         return r;
       }},
      {"PrintXReport", [](TTavroDriver& d) { return d.PrintXReport(0); }},
  };

  // "ratio" sets the time against request plus answer bytes; "answer" against
  // the answer bytes alone, for a far end that paces only what it sends.
  std::printf("%-14s %8s %8s %12s %10s %7s %7s\n", "exchange", "repeats", "bytes", "ms/exchange", "wire ms", "ratio",
              "answer");
  int rc = 0;
  for (const Exchange& exchange : exchanges) {
    port.bytes = 0;
    port.answerBytes = 0;
    const double started = Now();
    for (int i = 0; i < repeats; ++i) {
      const TavroDriverResult result = exchange.run(driver);
      if (result != drOk && result != drStatusFlags) {
        std::fprintf(stderr, "exchange_bench: %s failed with result %d\n", exchange.name, result);
        rc = 1;
        break;
      }
    }
    const double seconds = Now() - started;
    const double perExchangeMs = seconds * 1000.0 / repeats;
    const double bitMs = 10.0 * 1000.0 / static_cast<double>(baud);
    const double wireMs = static_cast<double>(port.bytes) / repeats * bitMs;
    const double answerMs = static_cast<double>(port.answerBytes) / repeats * bitMs;
    std::printf("%-14s %8d %8.1f %12.2f %10.2f %7.3f %7.3f\n", exchange.name, repeats,
                static_cast<double>(port.bytes) / repeats, perExchangeMs, wireMs, perExchangeMs / wireMs,
                perExchangeMs / answerMs);
  }
  driver.ClosePort();
  return rc;
}

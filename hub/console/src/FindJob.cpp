#include "FindJob.h"

#include <windows.h>

#include <memory>

#include "CodePageText.h"
#include "StatusAnswer.h"
#include "TavroDriver.h"

namespace TavroHub {

namespace {

enum class Try { Answered, Silent, Absent };

// One status request, as tavro-cli find makes it: the driver alone, no
// fiscal printer object, whose Open would cancel a receipt left open.
Try TryPort(int port, std::uint32_t baud, FoundRegister& found)
{
    TTavroDriver driver;
    if (driver.OpenPort(static_cast<std::uint8_t>(port), baud) != drOk) return Try::Absent;
    std::uint8_t* raw = nullptr;
    std::uint32_t length = 0;
    const TavroDriverResult result = driver.GetStatus(raw, length);
    const std::unique_ptr<std::uint8_t[]> answer(raw);
    driver.ClosePort();
    // Status bits (paper out, say) still make a register that answered.
    if ((result != drOk && result != drStatusFlags) || !answer) return Try::Silent;
    const Tavro::StatusRecord status = Tavro::ParseStatusAnswer(answer.get(), length);
    found.port = port;
    found.baud = baud;
    found.serialNumber = Tavro::CodePageUtf8(status.serialNumber, 866);
    found.fiscalNumber = Tavro::CodePageUtf8(status.fiscalNumber, 866);
    found.firmware = Tavro::CodePageUtf8(status.firmwareVersion, 866);
    found.protocolLevel = status.protocolLevel;
    return Try::Answered;
}

} // namespace

FindJob::FindJob(std::string id, TavroCli::FindOptions options, std::set<int> busy)
    : options_(std::move(options)), busy_(std::move(busy))
{
    progress_.id = std::move(id);
    const int ports = options_.lastPort - options_.firstPort + 1;
    progress_.total = ports * static_cast<int>(options_.bauds.size());
    worker_ = std::thread([this] { Run(); });
}

FindJob::~FindJob()
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    worker_.join();
}

FindProgress FindJob::Progress() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return progress_;
}

bool FindJob::Done() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return progress_.done;
}

void FindJob::Run()
{
    const int speeds = static_cast<int>(options_.bauds.size());
    for (int port = options_.firstPort; port <= options_.lastPort; ++port) {
        if (busy_.count(port)) {
            const std::lock_guard<std::mutex> guard(lock_);
            progress_.skipped.push_back(port);
            progress_.tried += speeds;
            continue;
        }
        int triedHere = 0;
        for (const std::uint32_t baud : options_.bauds) {
            {
                const std::lock_guard<std::mutex> guard(lock_);
                if (stop_) return;
                progress_.port = port;
                progress_.baud = baud;
            }
            FoundRegister found;
            const Try result = TryPort(port, baud, found);
            const std::lock_guard<std::mutex> guard(lock_);
            ++triedHere;
            ++progress_.tried;
            if (result == Try::Answered) progress_.found.push_back(found);
            // A register answers at one speed only; no device answers at none.
            if (result != Try::Silent) break;
        }
        const std::lock_guard<std::mutex> guard(lock_);
        progress_.tried += speeds - triedHere;
    }
    const std::lock_guard<std::mutex> guard(lock_);
    progress_.done = true;
}

} // namespace TavroHub

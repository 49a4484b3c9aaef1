#include "FindJob.h"

namespace TavroHub {

FindJob::FindJob(std::string id, TavroFind::FindOptions options, std::set<int> busy)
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
            const TavroFind::ProbeResult result = TavroFind::ProbeRegister(port, baud, found);
            const std::lock_guard<std::mutex> guard(lock_);
            ++triedHere;
            ++progress_.tried;
            if (result == TavroFind::ProbeResult::Answered) progress_.found.push_back(found);
            // A register answers at one speed only; no device answers at none.
            if (result != TavroFind::ProbeResult::Silent) break;
        }
        const std::lock_guard<std::mutex> guard(lock_);
        progress_.tried += speeds - triedHere;
    }
    const std::lock_guard<std::mutex> guard(lock_);
    progress_.done = true;
}

} // namespace TavroHub

#include "TavroResolve.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "TavroPort.h"

namespace {

struct Resolution {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int rc = 0;
    addrinfo* found = nullptr;
};

} // namespace

TavroResolved ResolveTavroAddress(const TavroPortAddress& address, std::uint32_t ms,
                                  addrinfo*& found)
{
    found = nullptr;
    std::shared_ptr<Resolution> job;
    try {
        job = std::make_shared<Resolution>();
        const std::string host = address.host;
        const std::string service = std::to_string(address.port);
        std::thread([job, host, service] {
            addrinfo hints;
            std::memset(&hints, 0, sizeof hints);
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_protocol = IPPROTO_TCP;
            addrinfo* result = nullptr;
            const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
            std::lock_guard<std::mutex> lock(job->mutex);
            if (job->abandoned) {
                if (result) freeaddrinfo(result);
                return;
            }
            job->rc = rc;
            job->found = result;
            job->finished = true;
            job->done.notify_all();
        }).detach();
    } catch (...) {
        return TavroResolved::NotFound; // no thread to be had: as a name that did not resolve
    }
    std::unique_lock<std::mutex> lock(job->mutex);
    if (!job->done.wait_for(lock, std::chrono::milliseconds(ms), [&] { return job->finished; })) {
        job->abandoned = true;
        return TavroResolved::TimedOut;
    }
    if (job->rc != 0 || !job->found) {
        if (job->found) freeaddrinfo(job->found);
        return TavroResolved::NotFound;
    }
    found = job->found;
    return TavroResolved::Found;
}

std::string TavroResolveFailure(const TavroPortAddress& address, TavroResolved resolved)
{
    if (resolved == TavroResolved::TimedOut)
        return "the name " + address.host + " did not resolve within " +
               std::to_string(kTavroConnectTimeoutMs) + " ms";
    return "the name " + address.host + " did not resolve";
}

std::string TavroConnectFailure(const TavroPortAddress& address, bool timedOut, bool anyRefused)
{
    const std::string target = FormatTavroPortAddress(address);
    if (timedOut)
        return target + " did not accept a connection within " +
               std::to_string(kTavroConnectTimeoutMs) + " ms";
    if (anyRefused) return target + " refused the connection (nothing listens there)";
    return target + " could not be reached";
}

#include "Fleet.h"

#include <algorithm>
#include <chrono>

#include "FleetConnect.h"
#include "FleetLayout.h"
#include "JournalRelay.h"
#include "OrderConsumer.h"
#include "StatusBoard.h"

namespace TavroFleet {

namespace {

constexpr int kRelayBatch = 200;
constexpr int kFetchWaitMs = 1000;

} // namespace

struct Fleet::Link {
    Link(const std::string& shop, FleetHub& hub, int retryDelayMs, std::function<bool()> stopping)
        : relay(shop, hub), board(shop, hub), orders(shop, hub, retryDelayMs, std::move(stopping))
    {}
    // Declared before the context: the context goes first.
    NatsConnection connection;
    JsContext js;
    JournalRelay relay;
    StatusBoard board;
    OrderConsumer orders;
};

Fleet::Fleet(TavroHub::FleetSettings settings, FleetHub& hub, FleetTiming timing)
    : settings(std::move(settings)), hub(hub), timing(timing),
      link(std::make_unique<Link>(this->settings.shop, hub, timing.retryDelayMs, [this] {
          std::lock_guard<std::mutex> lock(mutex);
          return stopping;
      }))
{}

Fleet::~Fleet()
{
    Stop();
}

void Fleet::Start()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (linkThread.joinable()) return;
    stopping = false;
    linkThread = std::thread([this] { RunLink(); });
    ordersThread = std::thread([this] { RunOrders(); });
}

void Fleet::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (linkThread.joinable()) linkThread.join();
    if (ordersThread.joinable()) ordersThread.join();
    link->orders.Unbind();
    link->board.Unbind();
    link->js.reset();
    link->connection.reset();
}

void Fleet::Nudge()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        nudged = true;
    }
    wake.notify_all();
}

FleetHealth Fleet::Health() const
{
    FleetHealth now;
    {
        std::lock_guard<std::mutex> lock(mutex);
        now = health;
    }
    // Counted now, not at the relay's last step: a publish waiting on a
    // link that is down must not hide the records piling up behind it.
    now.waiting = std::max(0LL, hub.LastSeq() - now.relayed);
    return now;
}

void Fleet::Report(const std::string& error)
{
    bool changed;
    {
        std::lock_guard<std::mutex> lock(mutex);
        changed = health.error != error;
        health.error = error;
    }
    // One line per change, not one per retry while the centre is away.
    if (changed) hub.Log(error.empty() ? "fleet: working again" : "fleet: " + error);
}

void Fleet::RunLink()
{
    using Clock = std::chrono::steady_clock;
    bool ready = false;
    Clock::time_point lastStatus{};
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (stopping) return;
            if (recheck) ready = false;
            recheck = false;
        }
        std::string error;
        int wait = timing.relayIdleMs;
        if (!link->connection) {
            FleetAddress address{settings.url, settings.credentials, "tavro-hub " + settings.shop};
            if (FleetConnect(address, link->connection, link->js, error))
                hub.Log("fleet: connected to " + ShownFleetUrl(settings.url) + " as shop " +
                        settings.shop);
        }
        if (link->connection && !ready) {
            std::string notice;
            ready = EnsureLayout(link->js.get(), settings.shop, error) &&
                    link->board.Bind(link->js.get(), error) &&
                    link->relay.Resume(link->js.get(), notice, error);
            if (!notice.empty()) hub.Log("fleet: " + notice);
            if (ready) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++generation;
                }
                wake.notify_all();
            }
        }
        if (ready) {
            int sent = 0;
            do {
                if (!link->relay.Step(link->js.get(), kRelayBatch, sent, error)) break;
            } while (sent == kRelayBatch);
            // A fault may be the streams gone with the server's store:
            // they are checked (and made) again before the next step.
            if (!error.empty()) ready = false;
            const bool due =
                Clock::now() - lastStatus >= std::chrono::milliseconds(timing.statusEveryMs);
            const FleetHealth now = Health();
            const nlohmann::json state = {{"relayed", link->relay.Relayed()},
                                          {"journal_lag", link->relay.Waiting()},
                                          {"error", error.empty() ? now.error : error}};
            std::string boardError;
            if (link->board.Publish(due, state, boardError)) {
                if (due) lastStatus = Clock::now();
            } else if (error.empty()) {
                error = boardError;
            }
        }
        if (!error.empty()) wait = timing.reconnectMs;
        {
            std::lock_guard<std::mutex> lock(mutex);
            health.connected = link->connection && natsConnection_Status(link->connection.get()) ==
                                                       NATS_CONN_STATUS_CONNECTED;
            health.ready = ready;
            health.relayed = link->relay.Relayed();
        }
        Report(error);
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(wait), [this] { return stopping || nudged; });
        nudged = false;
    }
}

void Fleet::RunOrders()
{
    long long bound = 0;
    std::string said;
    for (;;) {
        long long current;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return stopping || generation != 0; });
            if (stopping) return;
            current = generation;
        }
        std::string error;
        if (current != bound) {
            link->orders.Unbind();
            if (link->orders.Bind(link->js.get(), error)) bound = current;
        }
        int handled = 0;
        if (link->orders.Bound() && link->orders.Step(kFetchWaitMs, handled, error)) {
            if (handled > 0) Nudge();
            continue;
        }
        if (error != said && !error.empty()) hub.Log("fleet: " + error);
        said = error;
        std::unique_lock<std::mutex> lock(mutex);
        recheck = true;
        wake.wait_for(lock, std::chrono::milliseconds(timing.reconnectMs),
                      [this] { return stopping; });
    }
}

} // namespace TavroFleet

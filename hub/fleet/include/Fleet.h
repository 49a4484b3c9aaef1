#pragma once
// A hub as one shop of a chain: its link to the centre's NATS server. One
// thread keeps the connection, the streams' check, the journal's relay and
// the status board; another takes the centre's orders, so that a receipt
// being printed does not hold the journal back. Stop (or the destructor)
// ends both.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "FleetHub.h"
#include "HubConfig.h"

namespace TavroFleet {

struct FleetTiming {
    int relayIdleMs = 500;     // how often the relay looks for new records
    int statusEveryMs = 30000; // every register's state, changed or not
    int retryDelayMs = 10000;  // an unsettled order comes back after this
    int reconnectMs = 2000;    // between attempts while the centre is away
};

struct FleetHealth {
    bool connected = false;
    bool ready = false; // streams checked, consumer bound
    std::string error;  // the last fault, empty once it passed
    long long relayed = 0;
    long long waiting = 0;
};

class Fleet {
public:
    Fleet(TavroHub::FleetSettings settings, FleetHub& hub, FleetTiming timing = {});
    ~Fleet();
    Fleet(const Fleet&) = delete;
    Fleet& operator=(const Fleet&) = delete;

    void Start();
    void Stop();
    // A record was written: the relay looks at once.
    void Nudge();
    FleetHealth Health() const;

private:
    struct Link;
    void RunLink();
    void RunOrders();
    void Report(const std::string& error);

    TavroHub::FleetSettings settings;
    FleetHub& hub;
    FleetTiming timing;
    std::unique_ptr<Link> link;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool nudged = false;
    // Counts the link's checks of the streams: the orders' thread binds
    // again when it moves.
    long long generation = 0;
    // The orders' thread found the consumer gone: the link checks the
    // streams again.
    bool recheck = false;
    FleetHealth health;
    std::thread linkThread;
    std::thread ordersThread;
};

} // namespace TavroFleet

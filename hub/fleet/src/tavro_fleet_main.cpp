// tavro-fleet status --nats URL [--credentials FILE] [--json]: the fleet
// seen from the centre, for the technician (tavro-cli fleet hands it on).

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "FleetView.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: tavro-fleet status --nats nats://HOST:PORT [--credentials FILE] "
                         "[--json]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // argv[1] is read only once argc shows it is there; a bare call ends in the usage text and
    // exit code 2.
    if (argc < 2 || std::strcmp(argv[1], "status") != 0) return Usage();
    std::string url, credentials;
    bool asJson = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that takes a value matches only when one follows, so a trailing `--nats` falls
        // through to Usage. A repeated option keeps its last value.
        if (arg == "--nats" && i + 1 < argc)
            url = argv[++i];
        else if (arg == "--credentials" && i + 1 < argc)
            credentials = argv[++i];
        else if (arg == "--json")
            asJson = true;
        else
            return Usage();
    }
    // rfind from position 0 is a starts-with test. An empty url fails it too, which is what makes
    // --nats required.
    if (url.rfind("nats://", 0) != 0 && url.rfind("tls://", 0) != 0) {
        std::fprintf(stderr, "tavro-fleet: --nats must be nats://HOST:PORT or tls://HOST:PORT\n");
        return 2;
    }
    std::vector<TavroFleet::FleetRow> rows;
    std::string error;
    if (!TavroFleet::ReadFleet(url, credentials, rows, error)) {
        std::fprintf(stderr, "tavro-fleet: %s\n", error.c_str());
        return 1;
    }
    // Taken once, after the read, so that the rows' ages are measured against the same moment.
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    if (asJson) {
        // Ages rather than times go out: now 9500 with atMs 2000 gives age_ms 7500. A time stamped
        // by a clock running ahead gives a negative age.
        nlohmann::json out = nlohmann::json::array();
        for (const auto& r : rows)
            out.push_back({{"shop", r.shop},
                           {"register", r.registerId},
                           {"state", r.state},
                           {"age_ms", now - r.atMs},
                           {"journal_lag", r.journalLag},
                           {"orders_waiting", r.ordersWaiting},
                           {"error", r.error}});
        std::printf("%s\n", out.dump(2).c_str());
    } else {
        std::fputs(TavroFleet::FleetTable(rows, now).c_str(), stdout);
    }
    return 0;
}

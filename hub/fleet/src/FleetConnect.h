#pragma once
// The connection to the centre's NATS server that a hub (or the fleet
// view) keeps: TLS when the address says tls://, a credentials file when
// one is named, and reconnection without end, since a shop's link drops
// and comes back.

#include <string>

#include "NatsOwners.h"

namespace TavroFleet {

struct FleetAddress {
    std::string url;
    std::string credentials; // empty: none
    std::string name;        // how the server lists the connection
};

// False with `error` when the server cannot be reached now or refuses.
bool FleetConnect(const FleetAddress& address, NatsConnection& connection, JsContext& js,
                  std::string& error);

} // namespace TavroFleet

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

// The address as the log and the errors show it: a user and password
// written into it (nats://USER:PASSWORD@HOST:PORT) are left out, since the
// log is read by more people than the configuration.
std::string ShownFleetUrl(const std::string& url);

// False with `error` when the server cannot be reached now or refuses.
bool FleetConnect(const FleetAddress& address, NatsConnection& connection, JsContext& js,
                  std::string& error);

} // namespace TavroFleet

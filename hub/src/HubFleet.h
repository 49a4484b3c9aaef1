#pragma once
// The hub as one shop of a chain, where the platform has it: the Linux
// hub links its fleet (hub/fleet, over NATS JetStream); the Windows hub
// has none and refuses the setting rather than run as if it were linked.

#include <string>

#include "HubServer.h"

namespace TavroHub {

// Arranges the link to the centre that the configuration names, started
// once the hub serves and stopped before its workers go. True without a
// "fleet" setting; false with `error` where the platform has no fleet.
bool AttachFleet(HubContext& hub, std::string& error);

// The fleet's table from the centre the configuration names, as
// tavro-cli fleet status --json gives it (ConsoleHost::FleetRows).
bool ReadFleetRows(const HubContext& hub, json& rows, int& status, std::string& why);

} // namespace TavroHub

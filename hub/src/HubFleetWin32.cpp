/*
 * Answers for a hub without a fleet: a configuration that sets one is refused at attach, and a
 * request for the fleet's table gets 404 with the reason.
 */
#include "HubFleet.h"

namespace TavroHub {

bool AttachFleet(HubContext& hub, std::string& error)
{
    if (!hub.config.fleet.Enabled()) return true;
    error = "fleet: \"fleet\" is not available in the Windows hub; a shop of a chain runs the "
            "Linux hub";
    return false;
}

bool ReadFleetRows(const HubContext& /*hub*/, json& /*rows*/, int& status, std::string& why)
{
    status = 404;
    why = "this hub is not a shop of a chain: the Windows hub has no fleet";
    return false;
}

} // namespace TavroHub

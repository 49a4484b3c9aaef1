#include "HubFleet.h"

namespace TavroHub {

bool AttachFleet(HubContext& hub, std::string& error)
{
    if (!hub.config.fleet.Enabled()) return true;
    error = "fleet: \"fleet\" is not available in the Windows hub; a shop of a chain runs the "
            "Linux hub";
    return false;
}

} // namespace TavroHub

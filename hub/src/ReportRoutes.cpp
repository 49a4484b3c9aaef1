// Reports, cash movements, day registers, the tax table and the clock.

#include <httplib.h>

#include "HubServer.h"

namespace TavroHub {

void AddReportRoutes(HubRouter&, HubContext&) {}

} // namespace TavroHub

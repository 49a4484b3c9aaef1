#pragma once
// tavro-hub.exe --service: the hub under the service control manager.

#include "HubServer.h"

namespace TavroHub {

// Connects to the service control manager and serves until it says stop.
// The exit code of the process.
int RunAsService(HubContext& hub);

} // namespace TavroHub

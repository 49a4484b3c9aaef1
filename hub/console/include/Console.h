#pragma once
// The technician's console: its page and the calls only the page needs
// (find, adding a register, the register's details, the exchange log, port
// mappings, the error guide, the simulator's tape), as routes of plain
// values for the hub program to add to its own. The page's files need no
// token, and the page's own origin is allowed beside the configured ones.

#include "ConsoleHost.h"
#include "PlainRoute.h"

namespace TavroHub {

// `host` must outlive the routes.
RouteExtension ConsoleExtension(ConsoleHost& host);

} // namespace TavroHub

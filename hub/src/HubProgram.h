#pragma once
// What the hub's program does the platform's way (HubProgramWin32.cpp,
// HubProgramPosix.cpp): its help text, where its configuration is by
// default, how it opens the console page in a browser, and how it serves
// until it is told to stop (Ctrl+C or the service control manager on
// Windows; SIGTERM or SIGINT on POSIX).

#include <string>

#include "HubServer.h"

namespace TavroHub {

const char* UsageText();
const char* OptionsText();

// The configuration used without --config; empty when --config is required.
std::string DefaultConfigPath();

// Shows a configuration the hub refused where a technician who started
// the console from a menu sees it (the text is on standard error already).
void ShowRefusedConfiguration(const std::string& why, bool console);

// Opens the console page at `url` in the user's browser; the exit code.
int OpenConsole(const std::string& url);

// Serves until stopped (`service`: under the platform's service manager,
// where it has one); the exit code: 0 after a stop, 1 when the hub could
// not serve.
int ServeHub(HubContext& hub, bool service);

} // namespace TavroHub

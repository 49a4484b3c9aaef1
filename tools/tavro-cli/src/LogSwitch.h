// The switches of tavro-cli log, each done the platform's way: the
// registry on Windows, log.conf on a POSIX system. RunLog reads the
// command line once for both.
#pragma once

#include <string>
#include <vector>

namespace TavroCli {

// Exit codes as RunLog's.
int LogOn(const std::vector<std::string>& args); // args: at most a FOLDER
int LogOff(const std::vector<std::string>& args);
int LogStatus();

} // namespace TavroCli

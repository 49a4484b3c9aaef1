// tavro-cli log on [FOLDER] | off | status: the driver's exchange log
// switch for the current user, where the platform keeps it (the registry
// on Windows, log.conf on a POSIX system).
#pragma once

#include <string>
#include <vector>

namespace TavroCli {

// args: the words after "log". The exit code (0 done, 1 not stored, 2 usage).
int RunLog(const std::vector<std::string>& args);
std::string LogUsageText();

} // namespace TavroCli

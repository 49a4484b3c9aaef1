// The technician's commands that need no register connection of their own:
// searching the ports for registers and switching the driver's exchange log.
//
//   tavro-cli find [--ports FROM-TO] [--baud LIST]
//   tavro-cli log on [FOLDER] | off | status
//   --trace (anywhere): the exchange log's lines on standard error, one run
#pragma once

#include <string>
#include <vector>

namespace TavroCli {

// Removes every "--trace" from args; true when there was one.
bool TakeTraceFlag(std::vector<std::string>& args);
// Sends the driver's log lines to standard error for this run.
void StartTrace();

// Whether the command line is one of the commands below (its first word).
bool IsSupportCommand(const std::vector<std::string>& args);
// Runs it; the exit code (0 done, 1 failed or nothing found, 2 usage).
int RunSupportCommand(const std::vector<std::string>& args);

// Usage lines of these commands, for the help text.
std::string SupportUsageText();

// A wrong command line of these commands: the error and their usage lines
// on standard error; exit code 2.
int SupportUsage(const std::string& error);

} // namespace TavroCli

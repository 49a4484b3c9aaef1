// The driver's exchange log as the console shows it: the switch (the same
// values under Software\VUDAdaza\Log that tavro-cli log on/off writes) and
// today's files.
#pragma once

#include <string>
#include <vector>

namespace TavroHub {

struct ConsoleLogState {
    bool enabled = false;
    std::string folder; // UTF-8
    std::string source; // VUDADAZA_LOG, HKCU, HKLM or empty
};

ConsoleLogState ReadConsoleLogState();

// Sets Enabled for the current user (the driver's default folder holds
// when none is stored). false with why when the registry refused.
bool SwitchConsoleLog(bool on, std::string& why);

// Today's parts in order (VUDAdaza-YYYYMMDD.log, then .2.log, ...), all of
// them concatenated; empty when the log is off or nothing was written.
std::string TodaysLog(std::string& fileName);

// The last `count` lines of today's log.
std::vector<std::string> LastLogLines(std::size_t count);

// The last `count` lines of a text, without their line ends.
std::vector<std::string> LastLines(const std::string& text, std::size_t count);

} // namespace TavroHub

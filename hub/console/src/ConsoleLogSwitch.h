#pragma once
// The exchange log's switch and files as the platform keeps them
// (ConsoleLogWin32.cpp: the registry values tavro-cli log on/off writes;
// ConsoleLogPosix.cpp: the log.conf files of TavroPosixLog.h).

#include <string>

#include "TavroLog.h"

namespace TavroHub {

TavroLogSettings ReadLogSwitch();
// The settings' folder in UTF-8.
std::string LogFolderText(const TavroLogSettings& settings);
// Enabled for the current user; false with why when it cannot be stored.
bool WriteUserLogSwitch(bool on, std::string& why);
// "VUDAdaza-YYYYMMDD" of today's local date: the driver names its files so.
std::string TodayStem();
// The file `name` in the log's folder.
std::string LogFilePath(const std::string& folder, const std::string& name);

} // namespace TavroHub

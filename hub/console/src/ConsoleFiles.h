// Whole files read for the console: its configuration and the day's log.
#pragma once

#include <string>

namespace TavroHub {

// The file's bytes as they are; false when it cannot be opened.
bool ReadFileText(const std::string& path, std::string& text);

} // namespace TavroHub

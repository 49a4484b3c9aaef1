// Opens a record file for appending. Paths are UTF-8 on every system; on
// Windows they go through the wide file API, as the ANSI one cannot name
// every file.
#pragma once

#include <cstdio>
#include <string>

namespace tavro_sim {

std::FILE* OpenAppend(const std::string& utf8Path);

} // namespace tavro_sim

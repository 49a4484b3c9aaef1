#include "ConsoleTape.h"

#include <windows.h>

#include <fstream>
#include <sstream>

#include "ConsoleLog.h"

namespace TavroHub {

bool ReadTape(const std::string& path, std::size_t count, std::vector<std::string>& lines)
{
    lines.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    std::ostringstream all;
    all << in.rdbuf();
    lines = LastLines(all.str(), count);
    return true;
}

} // namespace TavroHub

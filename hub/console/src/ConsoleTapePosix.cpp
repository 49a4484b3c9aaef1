#include "ConsoleTape.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "ConsoleLog.h"

namespace TavroHub {

bool ReadTape(const std::string& path, std::size_t count, std::vector<std::string>& lines)
{
    lines.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // No tape yet is an empty tape; one that is there and cannot be
        // read is a fault.
        struct stat st {};
        return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
    }
    std::ostringstream all;
    all << in.rdbuf();
    lines = LastLines(all.str(), count);
    return true;
}

} // namespace TavroHub

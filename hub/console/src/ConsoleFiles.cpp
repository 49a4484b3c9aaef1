/*
 * Reads a whole file into memory in binary mode, leaving the caller's text untouched when opening
 * fails.
 */
#include "ConsoleFiles.h"

#include <fstream>
#include <sstream>

namespace TavroHub {

bool ReadFileText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

} // namespace TavroHub

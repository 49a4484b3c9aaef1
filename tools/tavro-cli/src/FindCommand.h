// tavro-cli find: the search for registers, which tries ports one by one
// with a status request. Its console side (the progress line, Ctrl+C) and
// where it looks are the platform's.
#pragma once

#include <string>
#include <vector>

namespace TavroCli {

// args: the words after "find". The exit code (0 found, 1 nothing found or
// stopped, 2 usage).
int RunFind(const std::vector<std::string>& args);
std::string FindUsageText();

} // namespace TavroCli

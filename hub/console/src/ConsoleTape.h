// The simulator's paper tape as the console shows it: the tape file the
// simulator writes (--tape FILE), named per register in the configuration
// ("tape": "Z:\\...\\tape.txt"), read back as lines.
#pragma once

#include <string>
#include <vector>

namespace TavroHub {

// The simulator prints 36 characters a line, as the register does.
constexpr int kTapeWidth = 36;

// The last `count` lines of the tape file (UTF-8). false when it cannot be
// read (not written yet counts as empty, not as a failure).
bool ReadTape(const std::string& path, std::size_t count, std::vector<std::string>& lines);

} // namespace TavroHub

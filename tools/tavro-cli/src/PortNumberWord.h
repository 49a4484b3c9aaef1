// The word after --port read as a port number, in the same words on every
// platform: a POSIX system takes a device path or an address besides.
#pragma once

#include <string>

namespace TavroCli {

// Fills number (1..255). The error text (without the tool's name) when the
// word is no number or out of range, else empty.
std::string ParsePortNumberWord(const std::string& word, int& number);

} // namespace TavroCli

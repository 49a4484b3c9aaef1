// Texts on the wire are in code page 866; the tape and the terminal are UTF-8.
#pragma once

#include <string>

#include "bytes.h"

namespace tavro_sim {

std::string OemToUtf8(const Bytes& oem);
Bytes Utf8ToOem(const std::string& text);        // characters 866 lacks become '?'
std::size_t Utf8Length(const std::string& text); // in characters

} // namespace tavro_sim

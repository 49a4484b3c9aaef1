// The one log file of a process, shared by every driver in it.
#pragma once

#include <cstdint>
#include <string>

namespace TavroLogFile {

// Appends line and a line end to <folder>\VUDAdaza-YYYYMMDD.log (today, local
// time), or to its next part VUDAdaza-YYYYMMDD.N.log once a part has reached
// maxBytes. The folder is created when missing. One line is one write under
// a lock, and the file is opened for appending, so lines of threads and of
// other processes never mix. Failure is silent: the line is lost.
void Append(const std::string& folder, std::uint32_t maxBytes, const std::string& line) noexcept;

} // namespace TavroLogFile

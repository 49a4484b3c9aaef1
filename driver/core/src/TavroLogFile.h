// The one log file of a process, shared by every driver in it.
#pragma once

#include <cstdint>
#include <string>

namespace TavroLogFile {

// Appends line and a line end to <folder>\VUDAdaza-YYYYMMDD.log (today, local
// time), or to its next part VUDAdaza-YYYYMMDD.N.log once a part has reached
// maxBytes. The folder is created when missing. One line is one write under
// the process's lock and a lock on the file that every process takes, so
// lines of threads and of other processes never mix and none is lost to
// another's append. The first line a process writes to a part is preceded
// by startLine() (when given), so every file says which program, bitness
// and version wrote what follows. Failure is silent: the line is lost.
using StartLine = std::string (*)();
void Append(const std::string& folder, std::uint32_t maxBytes, const std::string& line,
            StartLine startLine = nullptr) noexcept;

} // namespace TavroLogFile

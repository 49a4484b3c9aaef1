#pragma once
// The user's small "NAME = VALUE" files on POSIX (log.conf, ports.conf):
// one setting changed, every other line kept as the user wrote it.

#include <string>

namespace TavroHub {

// Sets `name` to `value` in the file (its first line of that name, matched
// without case; appended when there is none), or removes that line when
// `value` is empty. Makes the file, and its folder, when missing; the file
// is replaced whole, never left half written. false with why otherwise.
bool SetConfLine(const std::string& file, const std::string& name, const std::string& value,
                 std::string& why);

} // namespace TavroHub

// The register's memory kept in a file across a restart (or a power cut):
// counters, cash, receipt numbers, the fiscal memory of Z reports, the tax
// table, cashiers, the receipt open at the time and the clock offset.
//
// The file is text, one "key value" line each, ending in a line with a
// checksum of everything before it, so that a file cut short or changed by
// hand is refused as a whole rather than half-read. It is written to a
// temporary file beside it and renamed over it: a kill at any moment leaves
// either the old state or the new one.
#pragma once

#include <string>

#include "state.h"

namespace tavro_sim {

// The text of the file.
std::string SerializeState(const RegisterState& s);

// Parses a whole file into out; on any damage returns false with the line
// and the reason, and leaves out as it was.
bool ParseState(const std::string& text, RegisterState& out, std::string& why);

enum class StateLoad { Loaded, Missing, Damaged };

// Reads path into out (only on Loaded).
StateLoad LoadStateFile(const std::string& path, RegisterState& out, std::string& why);

// Writes path by way of a temporary file and a rename.
bool SaveStateFile(const std::string& path, const RegisterState& s, std::string& why);

} // namespace tavro_sim

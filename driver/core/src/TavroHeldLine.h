// The ports that lines of this process hold, and the line that holds one.
//
// Windows gives a COM device to one handle at a time, but Wine lets two
// handles open one, and a network converter takes a second connection of
// the same program as a second till; either way two objects would
// interleave their frames and take each other's answers. So a second open
// of a port this process holds fails at once, as Windows does for a COM
// port, on every platform alike.
#pragma once

#include <memory>
#include <string>

#include "TavroPort.h"

// Takes the port's name for this process; false when a line already holds
// it. Give releases it again.
bool TakeTavroPort(const std::string& name);
void GiveTavroPort(const std::string& name);

// A line that keeps its port's name taken from open to close (or its
// destruction); everything else goes to the line inside.
std::unique_ptr<ITavroLine> HoldTavroPort(const std::string& name,
                                          std::unique_ptr<ITavroLine> line);

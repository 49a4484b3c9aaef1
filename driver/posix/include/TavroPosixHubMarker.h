// The register hub's mark on the lines it holds, on a POSIX system: the
// form of TavroHubMarker.h's named mutex here.
//
// While tavro-hub serves a register it keeps that register's line open, so
// the technician's tool opening the same device is refused as "in use".
// The hub binds one Unix socket per line in Linux's abstract namespace for
// as long as it runs; a tool whose open failed asks whether that name is
// bound to say why. The kernel drops the name with the hub's process (no
// stale lock file after a crash, no folder both the service's user and the
// technician must be able to write), and the name is seen by every user
// and session of the machine, as the Windows mark's global name is. A
// line is named by what it is, not by how it was reached: a device by its
// device number (so /dev/ttyUSB0 and a /dev/serial/by-id link to it are
// one line), an address by its text, a port number by what the ports file
// maps it to.
#pragma once

#include <cstdint>
#include <string>

#include "TavroPosixPort.h"
#include "UniquePosix.h"

// The mark's name in the abstract namespace, without its leading NUL:
// "TavroHub.dev.188.0", "TavroHub.tcp.127.0.0.1:4001".
std::string TavroHubMarkerName(const TavroLineName& line);

// The line a port number stands for, through the ports files; false with
// why when none names it validly.
bool TavroLineOfPort(std::uint8_t portNumber, TavroLineName& line, std::string& why);

// Marks the line as the hub's; the owner of the mark, or an empty one with
// why (another hub holds the line, or the system refused).
UniqueFd MarkTavroHubLine(const TavroLineName& line, std::string& why);

// Whether a register hub holds the line now.
bool TavroHubHoldsLine(const TavroLineName& line);
// The same for "COM<portNumber>" as the ports files map it; false when
// they map it to nothing.
bool TavroHubHoldsPort(std::uint8_t portNumber);

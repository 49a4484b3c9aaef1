// One status request on one port at one speed: how "tavro-cli find" and the
// hub's console search tell a register from a silent port. It uses the
// driver alone, never a fiscal printer object, whose Open would cancel a
// receipt left open on the register it finds.
#pragma once

#include <cstdint>
#include <string>

class ITavroPort;

namespace TavroFind {

struct FoundRegister {
    int port = 0;
    std::uint32_t baud = 0;
    std::string serialNumber; // UTF-8, from the register's own code page
    std::string fiscalNumber;
    std::string firmware;
    int protocolLevel = 0;
};

enum class ProbeResult {
    Answered, // `found` holds what the register said
    Silent,   // the port opened, but nothing answered at this speed
    Absent,   // the port does not open (no device there, or in use)
};

ProbeResult ProbeRegister(int port, std::uint32_t baud, FoundRegister& found);

// The same through a port of the caller's, for a line named otherwise than
// by a number (a device path on a POSIX system); port is the number the
// driver is given and that `found` carries.
ProbeResult ProbeRegister(ITavroPort& linePort, int port, std::uint32_t baud, FoundRegister& found);

} // namespace TavroFind

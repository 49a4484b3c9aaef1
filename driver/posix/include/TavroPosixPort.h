// Where a register is on a POSIX system.
//
// A line is named by a device path ("/dev/ttyUSB0", "/dev/ttyS0") or by a
// network address ("HOST:PORT", "[IPv6]:PORT") of a serial-to-Ethernet
// converter or the register's own network port. The numbered ports of the
// Windows programs ("COM7") map to such a name through a small file, one
// mapping a line:
//
//     # the till's register, on the converter at the counter
//     COM7 = 192.168.1.50:4001
//     COM3 = /dev/ttyUSB0
//
// read from ~/.config/tavro/ports.conf (or $XDG_CONFIG_HOME/tavro/) and
// then /etc/tavro/ports.conf: a user's own file wins, as a user's registry
// key wins on Windows, so scripts and documents read alike on both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TavroPort.h"
#include "TavroPortMap.h"

struct TavroLineName {
    bool network = false;
    std::string device;       // the path, when not network
    TavroPortAddress address; // when network
};

// A device path (absolute, at most 255 characters, no control characters)
// or a network address; false with the reason in why (English) otherwise.
bool ParseTavroLineName(const std::string& text, TavroLineName& out, std::string& why);

// The files a port number is looked up in, the first that names it
// winning: the user's, then the machine's.
std::vector<std::string> TavroPortsFiles();

// The mapping of "COM<portNumber>" in the files. Serial means no file
// names it; Malformed, that the first file naming it gives no valid name
// (why says which file, which line and what is wrong; the port then counts
// as missing, never as some other device). A file that cannot be read
// counts as empty; a file with a line that is no mapping is malformed only
// for the port that line names.
enum class TavroPortsLookup { NotMapped, Mapped, Malformed };
TavroPortsLookup LookUpTavroPortsFiles(const std::vector<std::string>& files,
                                       std::uint8_t portNumber, TavroLineName& name,
                                       std::string& why);

// Opens a line by its name and sets it up at baudRate; nullptr with the
// reason (and why, for the technician) otherwise. A line this process
// already holds is refused, as a second open of a COM port is.
std::unique_ptr<ITavroLine> OpenTavroLine(const TavroLineName& name, std::uint32_t baudRate,
                                          TavroOpenFailure& reason, std::string& why);

// Ports on the network: a port number mapped to a TCP address.
//
// A till may reach its register through a serial-to-Ethernet converter (or
// the register's own network port), which carries the same byte stream over
// TCP. The technician maps the port number the POS application already
// uses to that address, as a string value named after the port ("COM7" =
// "192.168.1.50:4001") under kTavroPortMapKey of HKEY_CURRENT_USER, else of
// HKEY_LOCAL_MACHINE. The application keeps opening port 7; the driver
// connects instead of opening the COM device, and the exchange runs exactly
// as on the serial line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Under HKEY_CURRENT_USER, then HKEY_LOCAL_MACHINE (its 64-bit view, so
// 32- and 64-bit tills read one mapping).
constexpr const char* kTavroPortMapKey = "Software\\VUDAdaza\\Ports";

// How long opening a mapped port may take to connect, over all the
// addresses its host name gives.
constexpr std::uint32_t kTavroConnectTimeoutMs = 5000;

struct TavroPortAddress {
    std::string host; // a name, dotted IPv4, or IPv6 without its brackets
    std::uint16_t port = 0;
};

// "HOST:PORT", "[IPv6]:PORT"; blanks around the whole text are allowed.
// The port is decimal 1..65535; the host is a name of letters, digits,
// '-' and '.' (at most 253 characters), or an IPv6 address in brackets.
// false with the reason in why (English, for the technician) otherwise.
bool ParseTavroPortAddress(const std::string& text, TavroPortAddress& out, std::string& why);

// The text a mapping is stored as, which ParseTavroPortAddress reads back:
// "HOST:PORT", or "[IPv6]:PORT" for a host with a colon.
std::string FormatTavroPortAddress(const TavroPortAddress& address);

// "COM7": the value name of a port number.
std::string TavroPortValueName(std::uint8_t portNumber);

enum class TavroPortMapping {
    Serial,    // no mapping: the COM device
    Network,   // mapped to a valid address
    Malformed, // mapped to something that is not a valid address
};

// The mapping of one port number. For Network, address holds it; for
// Malformed, why says what is wrong and where (the port then counts as
// missing, never as the COM device of the same number).
TavroPortMapping LookUpTavroPortMapping(std::uint8_t portNumber, TavroPortAddress& address,
                                        std::string& why);

// ---- The mapping's registry schema (driver/win32), for the technician's
// tool: every access goes through the one key and view that the lookup
// above reads.
enum class TavroPortMapScope { User, Machine }; // HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE

struct TavroPortMapEntry {
    std::string name;      // the value name, "COM7" when the technician kept to the form
    bool readable = false; // a text value
    std::string text;      // its text when readable
    bool oversize = false; // longer than the driver reads: the port counts as missing
};

// Stores one mapping, creating the key when missing. 0, or the platform's
// error code.
long WriteTavroPortMapping(TavroPortMapScope scope, std::uint8_t portNumber,
                           const TavroPortAddress& address);
// Removes one mapping, and the key with it once it holds no mapping. 0, or
// the platform's error code (ERROR_FILE_NOT_FOUND, 2, when it was not there).
long RemoveTavroPortMapping(TavroPortMapScope scope, std::uint8_t portNumber);
// Every value under the scope's key, in the registry's order; empty when the
// key is missing.
std::vector<TavroPortMapEntry> ListTavroPortMappings(TavroPortMapScope scope);
// Whether the scope's key has a value of that name.
bool HasTavroPortMapping(TavroPortMapScope scope, const std::string& name);

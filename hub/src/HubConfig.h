#pragma once
// The hub's configuration file: where it listens, the token every request
// must carry, the journal folder and the registers it serves.

#include <map>
#include <string>
#include <vector>

namespace TavroHub {

struct RegisterSettings {
    long port = 0; // COM port number; a mapped network port counts the same
    // On POSIX, a register may be named by its line instead: a device path
    // ("/dev/ttyUSB0") or "HOST:PORT"; port is 0 then.
    std::string line;
    long baud = 9600;
    // The simulator's tape file, for the console to show (optional).
    std::string tape;
};

struct HubConfig {
    std::string path; // the file it was loaded from (the console adds registers to it)
    std::string host = "127.0.0.1";
    int port = 8760;
    std::string token;
    std::string journal;      // folder of the idempotency journal
    int journalKeepDays = 30; // how long a completed key is remembered
    std::map<std::string, RegisterSettings> registers;
    // Origins whose browsers may call the hub (CORS); none by default.
    std::vector<std::string> allowedOrigins;
    // Request limits: a body above maxBodyBytes is refused unread (a
    // chunked one counts with its framing), a document nested deeper than
    // maxJsonDepth is refused, a request not sent whole within
    // readTimeoutMs of its connection opening (or of the previous answer)
    // is answered 408, and one address holds at most
    // maxConnectionsPerAddress connections.
    std::size_t maxBodyBytes = 64 * 1024;
    int maxJsonDepth = 16;
    int readTimeoutMs = 5000;
    int maxConnectionsPerAddress = 32;
    // The request log; empty: standard output.
    std::string requestLog;
};

// Reads and checks the configuration text. On a fault returns false with
// `error` naming the key and why ("registers.front.port: must be 1..255").
bool ParseHubConfig(const std::string& text, HubConfig& config, std::string& error);
bool LoadHubConfig(const std::string& path, HubConfig& config, std::string& error);

bool IsLoopbackHost(const std::string& host);

// The register's port as the technician wrote it: "COM7", "/dev/ttyUSB0".
std::string PortText(const RegisterSettings& settings);

// Whether `text` names a register's line on this platform (HubLineName*.cpp):
// on POSIX a device path or HOST:PORT; Windows reaches an address through
// a mapped port number, and has no device paths. false with why otherwise.
bool CheckRegisterLine(const std::string& text, std::string& why);

} // namespace TavroHub

// The command line of tavro-cli port, read in one place for both
// platforms; what map, unmap, list and --check do is each platform's
// (the registry on Windows, ports.conf on a POSIX system).
#pragma once

#include <optional>
#include <string>

namespace TavroCli {

// A wrong command line: says so with the usage, and gives exit code 2.
int PortMapUsage(const std::string& error);

// A port number 1..255; empty for any other text.
std::optional<int> PortMapNumber(const std::string& text);

// The platform's part. allUsers: --all-users was given. Exit codes as
// RunPortMapCommand's.
int MapPortNumber(bool allUsers, int port, const std::string& text);
int UnmapPortNumber(bool allUsers, int port);
int ListPortMaps();
int CheckPortMaps();
// The usage error of "port map" with the wrong number of words.
const char* PortMapWantsText();

} // namespace TavroCli

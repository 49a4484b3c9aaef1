// tavro-cli port map|unmap|list: which port numbers reach their register
// over the network instead of a COM device.
#pragma once

#include <string>
#include <vector>

namespace TavroCli {

// The arguments start with "port".
bool IsPortMapCommand(const std::vector<std::string>& args);
// Exit code: 0 done, 1 the registry refused, 2 a wrong command line.
int RunPortMapCommand(const std::vector<std::string>& args);
std::string PortMapUsageText();

} // namespace TavroCli

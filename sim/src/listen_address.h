// Where the simulator's network line listens: --tcp [HOST:]PORT.
#pragma once

#include <cstdint>
#include <string>

namespace tavro_sim {

// HOST a name or dotted IPv4 address, 127.0.0.1 when left out; PORT
// 0..65535, 0 letting the system choose a free one.
bool ParseListenAddress(const std::string& address, std::string& host, std::uint16_t& port,
                        std::string& why);

} // namespace tavro_sim

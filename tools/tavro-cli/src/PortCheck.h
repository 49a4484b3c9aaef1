// tavro-cli port list --check: one mapped port opened as a till would open
// it and asked its register's status.
#pragma once

namespace TavroCli {

// Prints one line on how the port fared; true when its register answered.
bool CheckMappedPort(int port);

} // namespace TavroCli

// The arguments of "tavro-cli find", checked before any port is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TavroCli {

struct FindOptions {
    int firstPort = 1;
    int lastPort = 16;
    std::vector<std::uint32_t> bauds = {9600, 19200, 38400};
};

struct FindParse {
    std::optional<FindOptions> options;
    std::string error; // one line, set when options is empty
};

// args: the words after "find".
FindParse ParseFindOptions(const std::vector<std::string>& args);

} // namespace TavroCli

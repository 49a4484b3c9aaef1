// Which ports and speeds a search for registers tries: the arguments of
// "tavro-cli find" and of the hub console's search, in one parser so that
// both take the same words. Checked before any port is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TavroFind {

struct FindOptions {
    int firstPort = 1;
    int lastPort = 16;
    std::vector<std::uint32_t> bauds = {9600, 19200, 38400};
};

struct FindParse {
    std::optional<FindOptions> options;
    std::string error; // one line, set when options is empty
};

// args: the words after "find" ("--ports", "3-6", "--baud", "9600,19200").
FindParse ParseFindOptions(const std::vector<std::string>& args);

} // namespace TavroFind

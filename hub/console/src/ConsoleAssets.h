// The technician's console as the hub carries it: the page's files,
// compiled in by the build (hub/console/embed.py) so nothing is read from
// disk at run time.
#pragma once

#include <cstddef>

namespace TavroHub {

struct ConsoleAsset {
    const char* path;        // "/console.js"; the page itself is "/index.html"
    const char* contentType; // with its charset where it is text
    const unsigned char* data;
    std::size_t size;
};

const ConsoleAsset* ConsoleAssetsBegin();
const ConsoleAsset* ConsoleAssetsEnd();

} // namespace TavroHub

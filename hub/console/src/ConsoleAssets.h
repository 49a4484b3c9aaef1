// The technician's console as the hub carries it: the page's files, and the
// error guide's "what it means" and "what to do" for every ErrorCode, both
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

struct ConsoleErrorAdvice {
    long code;
    const char* name;    // eTavroOutOfPaper
    const char* meaning; // UTF-8, English, from docs/recovery.md
    const char* advice;
};

const ConsoleAsset* ConsoleAssetsBegin();
const ConsoleAsset* ConsoleAssetsEnd();
const ConsoleErrorAdvice* ConsoleAdviceBegin();
const ConsoleErrorAdvice* ConsoleAdviceEnd();

} // namespace TavroHub

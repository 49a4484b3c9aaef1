#include "PortNumberWord.h"

#include "CliArguments.h"

namespace TavroCli {

std::string ParsePortNumberWord(const std::string& word, int& number)
{
    const std::optional<std::int64_t> value = ParseNumber(word);
    if (!value) return "--port " + Quoted(word) + " is not a number";
    if (*value < 1 || *value > 255) return "--port " + Quoted(word) + " is out of range 1..255";
    number = static_cast<int>(*value);
    return {};
}

} // namespace TavroCli

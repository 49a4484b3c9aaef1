/*
 * Turns the words after "find" into a port range and a list of speeds, or into one error line.
 * ParseFindOptions walks the words in pairs of option and value and hands each value to ParsePorts
 * or ParseBauds, which change the shared FindOptions only once the whole value has passed. The
 * first bad word ends the parse, and the result then carries no options.
 */
#include "FindOptions.h"

#include <cstddef>

namespace TavroFind {

namespace {

constexpr std::int64_t kMaxPort = 255;
// The speeds the register can run at.
constexpr std::uint32_t kSpeeds[] = {9600, 19200, 38400};

// Port numbers and speeds are decimal; six digits hold every one of them.
std::optional<std::int64_t> ParseNumber(const std::string& text)
{
    // The length limit also keeps the sum below far from overflow; leading zeros count towards it,
    // so "003" is 3 but "0000003" is refused.
    if (text.empty() || text.size() > 6) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A word as the error shows it: quoted, on one line, a long one cut.
std::string Quoted(const std::string& word)
{
    constexpr std::size_t kShown = 40;
    std::string shown;
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would turn
    // into '?'.
    for (const char c : word.substr(0, kShown))
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return "'" + shown + (word.size() > kShown ? "...'" : "'");
}

std::optional<int> PortNumber(const std::string& text)
{
    const std::optional<std::int64_t> value = ParseNumber(text);
    if (!value || *value < 1 || *value > kMaxPort) return std::nullopt;
    return static_cast<int>(*value);
}

bool ParsePorts(const std::string& text, FindOptions& options)
{
    const std::size_t dash = text.find('-');
    // Without a dash the count is npos, so the whole text is taken: "5" gives 5 to 5. "3-" and
    // "-6" fail on their empty half, "1-2-3" on the second dash.
    const std::optional<int> from = PortNumber(text.substr(0, dash));
    const std::optional<int> to =
        dash == std::string::npos ? from : PortNumber(text.substr(dash + 1));
    if (!from || !to || *from > *to) return false;
    options.firstPort = *from;
    options.lastPort = *to;
    return true;
}

bool ParseBauds(const std::string& text, FindOptions& options)
{
    std::vector<std::uint32_t> bauds;
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = text.find(',', at);
        // At the last item the count stays far larger than the text, and substr stops at its end.
        // A trailing comma leaves an empty item, which ParseNumber refuses.
        const std::optional<std::int64_t> value = ParseNumber(text.substr(at, comma - at));
        bool known = false;
        for (const std::uint32_t speed : kSpeeds)
            if (value && *value == speed) known = true;
        if (!known) return false;
        bool repeated = false;
        for (const std::uint32_t baud : bauds)
            if (baud == *value) repeated = true;
        // The order given is kept: "38400,9600,38400" becomes 38400, 9600.
        if (!repeated) bauds.push_back(static_cast<std::uint32_t>(*value));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    options.bauds = bauds;
    return true;
}

} // namespace

FindParse ParseFindOptions(const std::vector<std::string>& args)
{
    FindParse parse;
    FindOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word != "--ports" && word != "--baud") {
            parse.error = "find: unknown argument " + Quoted(word);
            return parse;
        }
        if (i + 1 == args.size()) {
            parse.error = "find: " + word + " needs a value";
            return parse;
        }
        // Steps past the value, so the loop goes on at the next option. An option given twice
        // keeps its last value.
        const std::string& value = args[++i];
        if (word == "--ports" && !ParsePorts(value, options)) {
            parse.error = "find: --ports " + Quoted(value) +
                          " is not a range of port numbers FROM-TO within 1..255";
            return parse;
        }
        if (word == "--baud" && !ParseBauds(value, options)) {
            parse.error = "find: --baud " + Quoted(value) +
                          " is not a comma-separated list of 9600, 19200 and 38400";
            return parse;
        }
    }
    parse.options = options;
    return parse;
}

} // namespace TavroFind

// The text of a port mapping: pure C++, so its rules are tested as a table.
#include <cctype>

#include "TavroPortMap.h"

namespace {

// Turns the text of a port mapping, HOST:PORT or [ADDRESS]:PORT, into a host and a port number,
// and writes such a pair back as text. Parsing trims blanks, splits the text, checks the host's
// characters and then the port. Each failure puts its reason in why and returns false. The result
// is written only once both parts have passed, so a failed parse leaves out as it was.
constexpr std::size_t kMaxHostLength = 253; // the longest DNS name
constexpr std::size_t kMaxMappingLength = 300;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsHostNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

bool IsIpv6Char(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

bool ParsePortNumber(const std::string& digits, std::uint16_t& port, std::string& why)
{
    if (digits.empty()) return why = "no port number after ':'", false;
    unsigned long value = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return why = "the port number \"" + digits + "\" is not decimal digits", false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Stopping at the first value over 65535 keeps a long run of digits from overflowing:
        // 70000 ends the loop at its fifth digit. Leading zeros add nothing, so 0080 gives 80.
        if (value > 65535) break;
    }
    if (value < 1 || value > 65535)
        return why = "the port number " + digits + " is not in 1..65535", false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

bool ParseTavroPortAddress(const std::string& text, TavroPortAddress& out, std::string& why)
{
    // The length is checked before trimming, so blanks around the address count towards the 300.
    if (text.size() > kMaxMappingLength) return why = "the address is too long", false;
    std::size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    const std::string t = text.substr(first, last - first);
    if (t.empty()) return why = "the address is empty (want HOST:PORT)", false;

    std::string host, digits;
    if (t[0] == '[') {
        const std::size_t close = t.find(']');
        if (close == std::string::npos) return why = "no ']' after the IPv6 address", false;
        host = t.substr(1, close - 1);
        if (host.empty() || host.find(':') == std::string::npos)
            return why = "\"" + host + "\" in brackets is not an IPv6 address", false;
        for (char c : host)
            if (!IsIpv6Char(c))
                return why = "\"" + host + "\" in brackets is not an IPv6 address", false;
        if (close + 1 >= t.size() || t[close + 1] != ':')
            return why = "no ':PORT' after the IPv6 address (want [ADDRESS]:PORT)", false;
        // The port starts two past the ']'. With nothing after the ':' digits is empty, which
        // ParsePortNumber refuses.
        digits = t.substr(close + 2);
    } else {
        // The last colon splits the text, so a:b:9100 gives the host a:b, and the colon left in it
        // is then refused with the advice to use brackets.
        const std::size_t colon = t.rfind(':');
        if (colon == std::string::npos) return why = "no ':PORT' in \"" + t + "\"", false;
        host = t.substr(0, colon);
        digits = t.substr(colon + 1);
        if (host.empty()) return why = "no host before ':'", false;
        if (host.find(':') != std::string::npos)
            return why = "an IPv6 address goes in brackets: [ADDRESS]:PORT", false;
        if (host.size() > kMaxHostLength) return why = "the host name is too long", false;
        for (char c : host)
            if (!IsHostNameChar(c))
                return why = "the host \"" + host + "\" has a character a host name cannot have",
                       false;
        if (host.front() == '.' || host.front() == '-' || host.find("..") != std::string::npos)
            return why = "the host \"" + host + "\" is not a host name", false;
    }
    std::uint16_t port = 0;
    if (!ParsePortNumber(digits, port, why)) return false;
    out.host = host;
    out.port = port;
    return true;
}

std::string TavroPortValueName(std::uint8_t portNumber)
{
    return "COM" + std::to_string(static_cast<unsigned>(portNumber));
}

// Brackets go back around a host that holds a colon, since ParseTavroPortAddress would refuse the
// text without them.
std::string FormatTavroPortAddress(const TavroPortAddress& address)
{
    const std::string port = std::to_string(address.port);
    return address.host.find(':') != std::string::npos ? "[" + address.host + "]:" + port
                                                       : address.host + ":" + port;
}

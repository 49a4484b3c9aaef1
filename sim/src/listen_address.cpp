/*
 * Splits a [HOST:]PORT text into host and port and refuses what does not fit, with the reason in
 * why. The host is written even when the call fails, the port only on success.
 */
#include "listen_address.h"

#include <cctype>

namespace tavro_sim {

bool ParseListenAddress(const std::string& address, std::string& host, std::uint16_t& port,
                        std::string& why)
{
    // Splitting at the last colon leaves "::1" with the host ":", which the character check below
    // refuses.
    const std::size_t colon = address.rfind(':');
    host = colon == std::string::npos ? "127.0.0.1" : address.substr(0, colon);
    const std::string digits = colon == std::string::npos ? address : address.substr(colon + 1);
    if (host.empty()) return why = "--tcp: no host before ':' in " + address, false;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return why = "--tcp wants [HOST:]PORT, HOST a name or IPv4 address: " + address, false;
    // Five digits at most keep n within 99999, so the sum cannot overflow before the range check.
    if (digits.empty() || digits.size() > 5)
        return why = "--tcp wants [HOST:]PORT with PORT 0..65535: " + address, false;
    unsigned long n = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return why = "--tcp wants [HOST:]PORT with PORT 0..65535: " + address, false;
        n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    if (n > 65535) return why = "--tcp wants [HOST:]PORT with PORT 0..65535: " + address, false;
    port = static_cast<std::uint16_t>(n);
    return true;
}

} // namespace tavro_sim

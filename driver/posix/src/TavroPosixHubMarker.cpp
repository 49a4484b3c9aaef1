#include "TavroPosixHubMarker.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kPrefix[] = "TavroHub.";
// sun_path less its leading NUL.
constexpr std::size_t kLongestName = sizeof(sockaddr_un{}.sun_path) - 1;

// A name too long for the socket address is cut and told apart by a hash
// of the whole (FNV-1a).
std::string Fitted(const std::string& name)
{
    if (name.size() <= kLongestName) return name;
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ULL;
    char tail[24];
    std::snprintf(tail, sizeof tail, "#%016llx", static_cast<unsigned long long>(hash));
    return name.substr(0, kLongestName - std::strlen(tail)) + tail;
}

socklen_t AddressOf(const std::string& name, sockaddr_un& address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

std::string Lowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

} // namespace

std::string TavroHubMarkerName(const TavroLineName& line)
{
    if (line.network)
        return Fitted(kPrefix + std::string("tcp.") +
                      Lowered(FormatTavroPortAddress(line.address)));
    struct stat st {};
    if (::stat(line.device.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
        return Fitted(kPrefix + std::string("dev.") + std::to_string(major(st.st_rdev)) + "." +
                      std::to_string(minor(st.st_rdev)));
    return Fitted(kPrefix + std::string("path.") + line.device);
}

bool TavroLineOfPort(std::uint8_t portNumber, TavroLineName& line, std::string& why)
{
    switch (LookUpTavroPortsFiles(TavroPortsFiles(), portNumber, line, why)) {
        case TavroPortsLookup::Mapped: return true;
        case TavroPortsLookup::Malformed: return false;
        case TavroPortsLookup::NotMapped: break;
    }
    why = TavroPortValueName(portNumber) + " is not mapped in ports.conf";
    return false;
}

UniqueFd MarkTavroHubLine(const TavroLineName& line, std::string& why)
{
    UniqueFd mark(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!mark) return why = std::string("socket: ") + std::strerror(errno), UniqueFd();
    sockaddr_un address;
    const socklen_t size = AddressOf(TavroHubMarkerName(line), address);
    if (::bind(mark.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        why = errno == EADDRINUSE ? std::string("another register hub holds it")
                                  : std::string("bind: ") + std::strerror(errno);
        return UniqueFd();
    }
    return mark;
}

bool TavroHubHoldsLine(const TavroLineName& line)
{
    // Binding the name tells whether it is taken; a name that could be
    // bound is given back at once.
    UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe) return false;
    sockaddr_un address;
    const socklen_t size = AddressOf(TavroHubMarkerName(line), address);
    return ::bind(probe.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0 &&
           errno == EADDRINUSE;
}

bool TavroHubHoldsPort(std::uint8_t portNumber)
{
    TavroLineName line;
    std::string why;
    return TavroLineOfPort(portNumber, line, why) && TavroHubHoldsLine(line);
}

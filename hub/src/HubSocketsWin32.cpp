/*
 * Implements the same calls on Winsock, with ioctlsocket for the non-blocking mode and WSAPoll for
 * the waits.
 */
#include "HubSockets.h"

namespace TavroHub {

void CloseSocket(socket_t sock) noexcept
{
    ::shutdown(sock, SD_BOTH);
    ::closesocket(sock);
}

bool SetNonBlocking(socket_t sock)
{
    u_long nonBlocking = 1;
    return ::ioctlsocket(sock, FIONBIO, &nonBlocking) == 0;
}

long SendSome(socket_t sock, const char* data, std::size_t size)
{
    // Winsock takes the length as an int; SendAll stays within it by passing at most 1 << 20 bytes
    // a call.
    return ::send(sock, data, static_cast<int>(size), 0);
}

long ReceiveSome(socket_t sock, char* data, std::size_t size)
{
    return ::recv(sock, data, static_cast<int>(size), 0);
}

bool WaitAnyReadable(std::vector<SocketWatch>& watches, int ms)
{
    std::vector<WSAPOLLFD> fds;
    fds.reserve(watches.size());
    for (const SocketWatch& watch : watches) fds.push_back(WSAPOLLFD{watch.sock, POLLRDNORM, 0});
    const bool any = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), ms) > 0;
    // fds[i] was built from watches[i], so the shared index pairs them.
    for (std::size_t i = 0; i < watches.size(); ++i) watches[i].readable = any && fds[i].revents;
    return any;
}

bool WaitReadable(socket_t sock, int ms)
{
    WSAPOLLFD fd{};
    fd.fd = sock;
    fd.events = POLLRDNORM;
    // A failed WSAPoll returns -1 and so gives false, like a time-out.
    return WSAPoll(&fd, 1, ms) > 0;
}

} // namespace TavroHub

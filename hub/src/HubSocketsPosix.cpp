/*
 * Implements the gate's socket calls on POSIX descriptors, repeating sends and reads that a signal
 * interrupted and waiting through poll.
 */
#include "HubSockets.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace TavroHub {

void CloseSocket(socket_t sock) noexcept
{
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

bool SetNonBlocking(socket_t sock)
{
    // F_SETFL replaces the flags as a set, so the present ones are kept.
    const int flags = ::fcntl(sock, F_GETFL);
    return flags >= 0 && ::fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0;
}

long SendSome(socket_t sock, const char* data, std::size_t size)
{
    // A client that closed first would otherwise raise SIGPIPE.
    ssize_t n;
    do {
        n = ::send(sock, data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

long ReceiveSome(socket_t sock, char* data, std::size_t size)
{
    ssize_t n;
    // EINTR means no byte was taken yet, so the repeat loses nothing.
    do {
        n = ::recv(sock, data, size, 0);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

bool WaitAnyReadable(std::vector<SocketWatch>& watches, int ms)
{
    std::vector<pollfd> fds;
    fds.reserve(watches.size());
    for (const SocketWatch& watch : watches) fds.push_back(pollfd{watch.sock, POLLIN, 0});
    const bool any = ::poll(fds.data(), fds.size(), ms) > 0;
    // Hang-ups and errors set revents too, so the next read reports them; a time-out or failed
    // poll clears each flag.
    for (std::size_t i = 0; i < watches.size(); ++i) watches[i].readable = any && fds[i].revents;
    return any;
}

bool WaitReadable(socket_t sock, int ms)
{
    pollfd fd{sock, POLLIN, 0};
    return ::poll(&fd, 1, ms) > 0;
}

} // namespace TavroHub

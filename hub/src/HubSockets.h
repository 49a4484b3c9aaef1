#pragma once
// The few socket calls of the hub's gate that Winsock and POSIX sockets
// spell differently; one file per platform implements them
// (HubSocketsWin32.cpp, HubSocketsPosix.cpp), so the gate itself reads the
// same on both.

#include <cstddef>
#include <vector>

#include <httplib.h>

namespace TavroHub {

// Shuts both directions down, so that the client sees the end at once, and
// closes the socket.
void CloseSocket(socket_t sock) noexcept;

// A datagram socket's reads return at once when nothing is there.
bool SetNonBlocking(socket_t sock);

// Sends what it can of `size` bytes; the count sent, or -1. A peer that
// has gone is an error return, never a signal that ends the process.
long SendSome(socket_t sock, const char* data, std::size_t size);
// Reads at most `size` bytes; the count read, 0 at the end, or -1.
long ReceiveSome(socket_t sock, char* data, std::size_t size);

struct SocketWatch {
    socket_t sock;
    bool readable = false;
};
// Waits at most `ms` for any of the sockets to have something to read
// (or its end); false when none had before the time ran out.
bool WaitAnyReadable(std::vector<SocketWatch>& watches, int ms);
bool WaitReadable(socket_t sock, int ms);

} // namespace TavroHub

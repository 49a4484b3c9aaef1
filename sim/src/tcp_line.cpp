// The network line on the socket API of both systems: BSD sockets on
// Linux, Winsock on Windows.
#include "tcp_line.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
using socklen_t = int;
const Socket kNoSocket = INVALID_SOCKET;
int PollSockets(WSAPOLLFD* fds, unsigned long n, int ms)
{
    return WSAPoll(fds, n, ms);
}
using PollFd = WSAPOLLFD;
void CloseSocket(Socket s)
{
    closesocket(s);
}
bool WouldBlock()
{
    // Must be asked straight after the failed call, before another socket call replaces the error.
    return WSAGetLastError() == WSAEWOULDBLOCK;
}
void SetNonBlocking(Socket s)
{
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}
const int kNoSignal = 0;
#else
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
const Socket kNoSocket = -1;
using PollFd = pollfd;
int PollSockets(pollfd* fds, unsigned long n, int ms)
{
    return poll(fds, n, ms);
}
void CloseSocket(Socket s)
{
    close(s);
}
bool WouldBlock()
{
    // An interrupted call counts as "try again" too, so a signal does not cost the client its
    // connection. errno has to be read before any other call can change it.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}
void SetNonBlocking(Socket s)
{
    // The flags are read first so that the others stay set.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
}
// Sending to a client that has closed then fails with an error instead of raising SIGPIPE, which
// would end the process by default.
const int kNoSignal = MSG_NOSIGNAL;
#endif

namespace tavro_sim {

namespace {

// Handles are stored as intptr_t to keep the system headers out of the class. kNoSocket survives
// the cast both ways, so comparing S(x) with it works on both systems.
Socket S(std::intptr_t s)
{
    return static_cast<Socket>(s);
}

// Numeric flags keep this from waiting on a name lookup.
std::string Name(const sockaddr_storage& sa)
{
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, serv,
                    sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    return std::string(host) + ":" + serv;
}

// A client that takes nothing for this long is taken as gone.
constexpr int kWriteWaitMs = 3000;

} // namespace

// client copies listener, which works because listener is declared first in the class. Both start
// as "no socket".
TcpLine::TcpLine() : listener(static_cast<std::intptr_t>(kNoSocket)), client(listener)
{
#ifdef _WIN32
    WSADATA data;
    // Winsock has to be started before the first socket call; the destructor pairs this with
    // WSACleanup, after the sockets are closed.
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
}

TcpLine::~TcpLine()
{
    if (S(client) != kNoSocket) CloseSocket(S(client));
    if (S(listener) != kNoSocket) CloseSocket(S(listener));
#ifdef _WIN32
    WSACleanup();
#endif
}

bool TcpLine::HasClient() const
{
    return S(client) != kNoSocket;
}

bool TcpLine::Listen(const std::string& wanted, std::string& why)
{
    std::string host;
    std::uint16_t port = 0;
    if (!ParseListenAddress(wanted, host, port, why)) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) return why = "--tcp " + wanted + ": " + gai_strerror(rc), false;
    std::string lastError = "no address";
    // Tries the addresses in turn and stops at the first that both binds and listens; failed
    // sockets are closed on the way.
    for (addrinfo* ai = found; ai && S(listener) == kNoSocket; ai = ai->ai_next) {
        Socket s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (s == kNoSocket) continue;
#ifndef _WIN32
        // A restarted simulator takes its port back at once. (On Windows
        // the same option would let two listen on one port.)
        int on = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // A program started from this process must not inherit the listener and keep the port
        // taken.
        fcntl(s, F_SETFD, FD_CLOEXEC);
#endif
        if (bind(s, ai->ai_addr, static_cast<socklen_t>(ai->ai_addrlen)) == 0 &&
            listen(s, 4) == 0) {
            listener = static_cast<std::intptr_t>(s);
        } else {
            lastError = "cannot listen there (in use, or not an address of this computer)";
            CloseSocket(s);
        }
    }
    freeaddrinfo(found);
    if (S(listener) == kNoSocket) return why = "--tcp " + wanted + ": " + lastError, false;
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    // Asks the system for the address really bound: with port 0 the number is known only now.
    getsockname(S(listener), reinterpret_cast<sockaddr*>(&bound), &size);
    address = Name(bound);
    return true;
}

// Call only with a client connected. Clearing the handle is what makes HasClient false and lets
// Accept take the next connection.
void TcpLine::DropClient(const char* why)
{
    std::fprintf(stderr, "tavro-sim: tcp client %s %s\n", clientName.c_str(), why);
    CloseSocket(S(client));
    client = static_cast<std::intptr_t>(kNoSocket);
}

// Looks without taking: bytes are peeked, so a request still waiting stays there for Read. A
// client with unread bytes counts as present even if it has since closed.
bool TcpLine::ClientGone() const
{
    char b;
#ifdef _WIN32
    u_long available = 0;
    PollFd p{S(client), POLLRDNORM, 0};
    // Nothing to report means an idle but living connection; without this check the recv below
    // could find no data and be taken for a hang-up.
    if (PollSockets(&p, 1, 0) <= 0) return false;
    if (ioctlsocket(S(client), FIONREAD, &available) != 0) return true;
    // Readable with zero bytes available is how a close shows; recv then gives 0 or an error.
    return available == 0 && recv(S(client), &b, 1, MSG_PEEK) <= 0;
#else
    const ssize_t n = recv(S(client), &b, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && !WouldBlock());
#endif
}

void TcpLine::Accept()
{
    sockaddr_storage from{};
    socklen_t size = sizeof from;
    Socket s = accept(S(listener), reinterpret_cast<sockaddr*>(&from), &size);
    if (s == kNoSocket) return;
    // A till that closed and opened again may reach us before its hang-up
    // was read: the old connection goes first.
    if (HasClient() && ClientGone()) DropClient("hung up");
    // The newcomer is accepted and then closed, not left in the queue, where its request could
    // wait and be carried out later.
    if (HasClient()) {
        std::fprintf(stderr, "tavro-sim: tcp client %s refused: %s is served, one at a time\n",
                     Name(from).c_str(), clientName.c_str());
        CloseSocket(s);
        return;
    }
    // Write relies on this: a full send buffer has to return at once so that its own time limit
    // applies.
    SetNonBlocking(s);
    int on = 1;
    // Sends short answers at once instead of holding them back to be joined with later bytes.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    client = static_cast<std::intptr_t>(s);
    clientName = Name(from);
    std::fprintf(stderr, "tavro-sim: tcp client %s connected\n", clientName.c_str());
}

// Returns the bytes read, 0 for silence, a hang-up or a mere new connection, and -1 only when
// Listen has not succeeded. A new connection can therefore end the wait before waitMs is over.
long TcpLine::Read(std::uint8_t* into, std::size_t size, int waitMs)
{
    if (S(listener) == kNoSocket) return -1;
    PollFd fds[2];
    unsigned long n = 0;
    // The client, if any, takes slot 0 and the listener comes last, so fds[n - 1] is the listener
    // with or without a client.
    if (HasClient()) fds[n++] = PollFd{S(client), POLLRDNORM, 0};
    fds[n++] = PollFd{S(listener), POLLRDNORM, 0};
    if (PollSockets(fds, n, waitMs) <= 0) return 0;
    long got = 0;
    if (HasClient() && fds[0].revents) {
        const int r = recv(S(client), reinterpret_cast<char*>(into), static_cast<int>(size), 0);
        if (r > 0)
            got = r;
        else if (r == 0 || !WouldBlock())
            DropClient("hung up");
    }
    // Comes after the client's turn: if the old client's hang-up was just read, its place is
    // already free for the new one.
    if (fds[n - 1].revents & POLLRDNORM) Accept();
    return got;
}

bool TcpLine::Write(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (HasClient() && done < size) {
        const int w = send(S(client), reinterpret_cast<const char*>(bytes + done),
                           static_cast<int>(size - done), kNoSignal);
        if (w > 0) {
            // send may take only a part: if 200 of 300 bytes go, the next round sends 100 from
            // offset 200.
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (!WouldBlock()) {
            DropClient("hung up");
            break;
        }
        PollFd p{S(client), POLLWRNORM, 0};
        // The limit is for one stall, not the whole write; it starts anew whenever some bytes have
        // gone.
        if (PollSockets(&p, 1, kWriteWaitMs) <= 0) {
            DropClient("took nothing for 3 s");
            break;
        }
    }
    // With nobody on the line the bytes are lost, as on a serial line.
    return true;
}

} // namespace tavro_sim

#include <winsock2.h>
#include <ws2tcpip.h>
// windows.h after the socket headers, which it would otherwise shadow.
#include <windows.h>

#include <cstring>
#include <string>

#include "TavroResolve.h"
#include "TavroTcpLine.h"

namespace {

// What one recv may take at once: more than any answer of the register.
constexpr std::size_t kReceiveBuffer = 4096;
// A purge reads off at most this much, so a peer that streams without end
// cannot hold the exchange in its purge.
constexpr std::size_t kPurgeLimit = 64 * 1024;

timeval Timeval(std::uint32_t ms)
{
    timeval tv;
    tv.tv_sec = static_cast<long>(ms / 1000);
    tv.tv_usec = static_cast<long>((ms % 1000) * 1000);
    return tv;
}

// Waits until the socket is readable (or writable); false on time-out.
bool WaitFor(SOCKET s, bool forWrite, std::uint32_t ms)
{
    fd_set set, errors;
    FD_ZERO(&set);
    FD_ZERO(&errors);
    FD_SET(s, &set);
    FD_SET(s, &errors);
    timeval tv = Timeval(ms);
    const int rc = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &errors, &tv);
    return rc > 0;
}

bool SetBlocking(SOCKET s, bool blocking)
{
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
}

enum class Attempt { Connected, Refused, TimedOut, Failed };

// One address tried within the time left; the socket stays blocking.
SOCKET ConnectOne(const addrinfo& ai, std::uint32_t ms, Attempt& attempt)
{
    attempt = Attempt::Failed;
    SOCKET s = socket(ai.ai_family, ai.ai_socktype, ai.ai_protocol);
    if (s == INVALID_SOCKET) return INVALID_SOCKET;
    bool connected = false;
    if (SetBlocking(s, false)) {
        if (connect(s, ai.ai_addr, static_cast<int>(ai.ai_addrlen)) == 0) {
            connected = true;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            if (WaitFor(s, true, ms)) {
                int error = 0;
                int size = sizeof error;
                connected = getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                                       &size) == 0 &&
                            error == 0;
                if (!connected && error == WSAECONNREFUSED) attempt = Attempt::Refused;
            } else {
                // select also reports a refused connection through the error
                // set; a plain time-out leaves SO_ERROR at 0.
                int error = 0;
                int size = sizeof error;
                getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
                attempt = error == WSAECONNREFUSED ? Attempt::Refused : Attempt::TimedOut;
            }
        }
    }
    if (connected && SetBlocking(s, true)) {
        // A request goes out whole at once: no waiting for more to send.
        BOOL noDelay = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                   sizeof noDelay);
        DWORD sendTimeout = kTavroByteTimeoutMs;
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeout),
                   sizeof sendTimeout);
        // The byte wait is the receive time-out itself: a read is one recv,
        // with no select before it.
        DWORD receiveTimeout = kTavroByteTimeoutMs;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receiveTimeout),
                   sizeof receiveTimeout);
        attempt = Attempt::Connected;
        return s;
    }
    closesocket(s);
    return INVALID_SOCKET;
}

// A connected socket within kTavroConnectTimeoutMs, or INVALID_SOCKET with
// the reason.
SOCKET Dial(const TavroPortAddress& address, std::string& why)
{
    const DWORD start = GetTickCount();
    addrinfo* found = nullptr;
    const TavroResolved resolved = ResolveTavroAddress(address, kTavroConnectTimeoutMs, found);
    if (resolved != TavroResolved::Found) {
        why = TavroResolveFailure(address, resolved);
        return INVALID_SOCKET;
    }
    SOCKET s = INVALID_SOCKET;
    Attempt last = Attempt::Failed;
    bool anyRefused = false;
    for (addrinfo* ai = found; ai && s == INVALID_SOCKET; ai = ai->ai_next) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= kTavroConnectTimeoutMs) {
            last = Attempt::TimedOut;
            break;
        }
        s = ConnectOne(*ai, kTavroConnectTimeoutMs - spent, last);
        anyRefused = anyRefused || last == Attempt::Refused;
    }
    freeaddrinfo(found);
    if (s != INVALID_SOCKET) return s;
    why = TavroConnectFailure(address, last == Attempt::TimedOut, anyRefused);
    return INVALID_SOCKET;
}

} // namespace

struct TavroTcpLine::Connection {
    SOCKET socket = INVALID_SOCKET;
    bool dropped = false;  // the far end closed or the connection failed
    bool answered = false; // a byte ever came on this connection
    bool busy = false;     // closed by the far end before it answered anything
    std::uint8_t buffer[kReceiveBuffer];
    std::size_t begin = 0, end = 0; // what has arrived and is not handed out yet
};

TavroTcpLine::TavroTcpLine(const TavroPortAddress& address, std::unique_ptr<Connection> connection)
    : address_(address), connection_(std::move(connection))
{}

TavroTcpLine::~TavroTcpLine()
{
    // A close the platform refused still ends the line's use of Winsock.
    if (connection_ && !Close()) WSACleanup();
}

std::unique_ptr<ITavroLine> TavroTcpLine::Connect(const TavroPortAddress& address, std::string& why)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        why = "Winsock did not start";
        return nullptr;
    }
    const SOCKET s = Dial(address, why);
    if (s == INVALID_SOCKET) {
        WSACleanup();
        return nullptr;
    }
    std::unique_ptr<Connection> connection(new Connection);
    connection->socket = s;
    return std::unique_ptr<ITavroLine>(new TavroTcpLine(address, std::move(connection)));
}

ITavroLine::Revival TavroTcpLine::Revive()
{
    Connection* c = connection_.get();
    if (!c || !c->dropped) return Revival::Steady;
    std::string why;
    const SOCKET s = Dial(address_, why);
    // Still gone: the exchange finds a dead line, as before.
    if (s == INVALID_SOCKET) return Revival::Steady;
    closesocket(c->socket);
    c->socket = s;
    c->dropped = false;
    c->answered = false;
    c->busy = false;
    c->begin = c->end = 0;
    return Revival::Revived;
}

std::string TavroTcpLine::Refusal() const
{
    return connection_ && connection_->busy ? "in use by another client" : std::string();
}

std::string TavroTcpLine::Describe(std::uint32_t) const
{
    return "= tcp " + FormatTavroPortAddress(address_);
}

void TavroTcpLine::Purge()
{
    Connection* c = connection_.get();
    c->begin = c->end = 0;
    if (c->dropped) return;
    char scratch[512];
    std::size_t dropped = 0;
    // What has arrived, without a wait: one call when nothing has (as a
    // rule), and a connection the far end closed shows as readable.
    while (dropped < kPurgeLimit && WaitFor(c->socket, false, 0)) {
        const int n = recv(c->socket, scratch, sizeof scratch, 0);
        if (n <= 0) {
            c->dropped = true;
            c->busy = !c->answered;
            return;
        }
        c->answered = true;
        dropped += static_cast<std::size_t>(n);
    }
}

bool TavroTcpLine::Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written)
{
    Connection* c = connection_.get();
    written = 0;
    std::uint32_t sent = 0;
    while (!c->dropped && sent < length) {
        const int n = send(c->socket, reinterpret_cast<const char*>(data + sent),
                           static_cast<int>(length - sent), 0);
        if (n > 0) {
            sent += static_cast<std::uint32_t>(n);
            continue;
        }
        // The far end is not taking bytes within the write time-out: the
        // request did not go out, as when a serial write times out.
        if (WSAGetLastError() == WSAETIMEDOUT) {
            written = sent;
            return false;
        }
        c->dropped = true;
    }
    // On a dropped connection the request is lost like on a dead line; the
    // read that follows finds nothing.
    written = length;
    return true;
}

bool TavroTcpLine::ReadByte(std::uint8_t& byte)
{
    Connection* c = connection_.get();
    if (c->begin == c->end) {
        if (c->dropped) return false;
        // The one-byte wait (the socket's receive time-out): the next byte,
        // whenever the buffer is empty.
        const int n = recv(c->socket, reinterpret_cast<char*>(c->buffer), sizeof c->buffer, 0);
        if (n < 0 && WSAGetLastError() == WSAETIMEDOUT) return false;
        if (n <= 0) {
            c->dropped = true;
            // A far end that closes before it ever answered is serving
            // somebody else (a converter, the simulator), not dead.
            c->busy = !c->answered;
            return false;
        }
        c->answered = true;
        c->begin = 0;
        c->end = static_cast<std::size_t>(n);
    }
    byte = c->buffer[c->begin++];
    return true;
}

bool TavroTcpLine::Close()
{
    Connection* c = connection_.get();
    if (closesocket(c->socket) != 0) return false;
    WSACleanup();
    connection_.reset();
    return true;
}

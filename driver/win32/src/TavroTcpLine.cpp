#include <winsock2.h>
#include <ws2tcpip.h>
// windows.h after the socket headers, which it would otherwise shadow.
#include <windows.h>

#include <string>

#include "TavroTcpLine.h"

struct TavroTcpLine::Connection {
    SOCKET socket = INVALID_SOCKET;
    bool dropped = false; // the far end closed or the connection failed
};

namespace {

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

// One address tried within the time left; the socket stays blocking.
SOCKET ConnectOne(const addrinfo& ai, std::uint32_t ms)
{
    SOCKET s = socket(ai.ai_family, ai.ai_socktype, ai.ai_protocol);
    if (s == INVALID_SOCKET) return INVALID_SOCKET;
    bool connected = false;
    if (SetBlocking(s, false)) {
        if (connect(s, ai.ai_addr, static_cast<int>(ai.ai_addrlen)) == 0) {
            connected = true;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK && WaitFor(s, true, ms)) {
            int error = 0;
            int size = sizeof error;
            connected =
                getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 &&
                error == 0;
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
        return s;
    }
    closesocket(s);
    return INVALID_SOCKET;
}

} // namespace

TavroTcpLine::TavroTcpLine(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection))
{}

TavroTcpLine::~TavroTcpLine()
{
    // A close the platform refused still ends the line's use of Winsock.
    if (connection_ && !Close()) WSACleanup();
}

std::unique_ptr<ITavroLine> TavroTcpLine::Connect(const TavroPortAddress& address)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return nullptr;

    addrinfo hints;
    ZeroMemory(&hints, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(address.port);
    if (getaddrinfo(address.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        WSACleanup();
        return nullptr;
    }
    SOCKET s = INVALID_SOCKET;
    const DWORD start = GetTickCount();
    for (addrinfo* ai = found; ai && s == INVALID_SOCKET; ai = ai->ai_next) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= kTavroConnectTimeoutMs) break;
        s = ConnectOne(*ai, kTavroConnectTimeoutMs - spent);
    }
    freeaddrinfo(found);
    if (s == INVALID_SOCKET) {
        WSACleanup();
        return nullptr;
    }
    std::unique_ptr<Connection> connection(new Connection);
    connection->socket = s;
    return std::unique_ptr<ITavroLine>(new TavroTcpLine(std::move(connection)));
}

void TavroTcpLine::Purge()
{
    Connection* c = connection_.get();
    if (c->dropped) return;
    char scratch[512];
    std::size_t dropped = 0;
    while (dropped < kPurgeLimit && WaitFor(c->socket, false, 0)) {
        const int n = recv(c->socket, scratch, sizeof scratch, 0);
        if (n <= 0) {
            c->dropped = true;
            return;
        }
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
    if (c->dropped) return false;
    if (!WaitFor(c->socket, false, kTavroByteTimeoutMs)) return false;
    char received = 0;
    const int n = recv(c->socket, &received, 1, 0);
    if (n != 1) {
        c->dropped = true;
        return false;
    }
    byte = static_cast<std::uint8_t>(received);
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

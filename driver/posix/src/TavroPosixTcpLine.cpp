#include "TavroPosixTcpLine.h"

#include "TavroResolve.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>

namespace {

// A purge reads off at most this much, so a peer that streams without end
// cannot hold the exchange in its purge.
constexpr std::size_t kPurgeLimit = 64 * 1024;

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

enum class Attempt { Connected, Refused, TimedOut, Failed };

// One address tried within the time left.
UniqueFd ConnectOne(const addrinfo& ai, int ms, Attempt& attempt)
{
    attempt = Attempt::Failed;
    UniqueFd s(
        ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol));
    if (!s) return UniqueFd();
    if (::connect(s.get(), ai.ai_addr, ai.ai_addrlen) != 0) {
        if (errno == ECONNREFUSED) return attempt = Attempt::Refused, UniqueFd();
        if (errno != EINPROGRESS) return UniqueFd();
        pollfd p{s.get(), POLLOUT, 0};
        if (::poll(&p, 1, ms) <= 0) return attempt = Attempt::TimedOut, UniqueFd();
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            if (error == ECONNREFUSED) attempt = Attempt::Refused;
            return UniqueFd();
        }
    }
    // Blocking again, with the byte wait as the socket's own time-outs: a
    // read is one recv, with no poll before it.
    const int flags = ::fcntl(s.get(), F_GETFL);
    if (flags < 0 || ::fcntl(s.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return UniqueFd();
    // A request goes out whole at once: no waiting for more to send.
    int noDelay = 1;
    ::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    timeval wait{static_cast<time_t>(kTavroByteTimeoutMs / 1000),
                 static_cast<suseconds_t>((kTavroByteTimeoutMs % 1000) * 1000)};
    ::setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    ::setsockopt(s.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    attempt = Attempt::Connected;
    return s;
}

// A connected socket within kTavroConnectTimeoutMs, or none with the reason.
UniqueFd Dial(const TavroPortAddress& address, std::string& why)
{
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(kTavroConnectTimeoutMs);
    addrinfo* found = nullptr;
    const TavroResolved resolved = ResolveTavroAddress(address, kTavroConnectTimeoutMs, found);
    if (resolved != TavroResolved::Found)
        return why = TavroResolveFailure(address, resolved), UniqueFd();
    UniqueFd s;
    Attempt last = Attempt::Failed;
    bool anyRefused = false;
    for (addrinfo* ai = found; ai && !s; ai = ai->ai_next) {
        const int left = MsLeft(deadline);
        if (left == 0) {
            last = Attempt::TimedOut;
            break;
        }
        s = ConnectOne(*ai, left, last);
        anyRefused = anyRefused || last == Attempt::Refused;
    }
    ::freeaddrinfo(found);
    if (s) return s;
    why = TavroConnectFailure(address, last == Attempt::TimedOut, anyRefused);
    return UniqueFd();
}

} // namespace

TavroPosixTcpLine::TavroPosixTcpLine(const TavroPortAddress& address, UniqueFd socket)
    : address_(address), socket_(std::move(socket))
{}

std::unique_ptr<ITavroLine> TavroPosixTcpLine::Connect(const TavroPortAddress& address,
                                                       std::string& why)
{
    UniqueFd s = Dial(address, why);
    if (!s) return nullptr;
    return std::unique_ptr<ITavroLine>(new TavroPosixTcpLine(address, std::move(s)));
}

void TavroPosixTcpLine::Dropped()
{
    dropped_ = true;
    busy_ = !answered_;
}

ITavroLine::Revival TavroPosixTcpLine::Revive()
{
    if (!socket_ || !dropped_) return Revival::Steady;
    std::string why;
    UniqueFd s = Dial(address_, why);
    // Still gone: the exchange finds a dead line, as before.
    if (!s) return Revival::Steady;
    socket_ = std::move(s);
    dropped_ = answered_ = busy_ = false;
    begin_ = end_ = 0;
    return Revival::Revived;
}

std::string TavroPosixTcpLine::Refusal() const
{
    return busy_ ? "in use by another client" : std::string();
}

std::string TavroPosixTcpLine::Describe(std::uint32_t) const
{
    return "= tcp " + FormatTavroPortAddress(address_);
}

void TavroPosixTcpLine::Purge()
{
    begin_ = end_ = 0;
    if (dropped_) return;
    std::uint8_t scratch[512];
    std::size_t drained = 0;
    // What has arrived, without a wait; a connection the far end closed
    // shows as readable and reads 0.
    while (drained < kPurgeLimit) {
        const ssize_t n = ::recv(socket_.get(), scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0) {
            answered_ = true;
            drained += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        Dropped();
        return;
    }
}

bool TavroPosixTcpLine::Write(const std::uint8_t* data, std::uint32_t length,
                              std::uint32_t& written)
{
    written = 0;
    std::uint32_t sent = 0;
    while (!dropped_ && sent < length) {
        // MSG_NOSIGNAL: a far end that went away is a dead line, not a
        // SIGPIPE that ends the program.
        const ssize_t n = ::send(socket_.get(), data + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The far end is not taking bytes within the write time-out: the
        // request did not go out, as when a serial write times out.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            written = sent;
            return false;
        }
        Dropped();
    }
    // On a dropped connection the request is lost like on a dead line; the
    // read that follows finds nothing.
    written = length;
    return true;
}

bool TavroPosixTcpLine::ReadByte(std::uint8_t& byte)
{
    if (begin_ == end_) {
        if (dropped_) return false;
        ssize_t n;
        do {
            n = ::recv(socket_.get(), buffer_, sizeof buffer_, 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false; // the byte wait
        if (n <= 0) {
            Dropped();
            return false;
        }
        answered_ = true;
        begin_ = 0;
        end_ = static_cast<std::size_t>(n);
    }
    byte = buffer_[begin_++];
    return true;
}

bool TavroPosixTcpLine::Close()
{
    if (!socket_) return true;
    // Linux frees the descriptor even when close fails: never closed twice.
    const int fd = socket_.release();
    return ::close(fd) == 0 || errno == EINTR;
}

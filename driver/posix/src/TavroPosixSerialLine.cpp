#include "TavroPosixSerialLine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// The speeds termios names; a speed outside them is refused like a COM port
// refuses a speed its UART cannot make.
bool SpeedOf(std::uint32_t baudRate, speed_t& speed)
{
    static const struct {
        std::uint32_t baud;
        speed_t speed;
    } kSpeeds[] = {{1200, B1200},   {2400, B2400},     {4800, B4800},
                   {9600, B9600},   {19200, B19200},   {38400, B38400},
                   {57600, B57600}, {115200, B115200}, {230400, B230400}};
    for (const auto& s : kSpeeds)
        if (s.baud == baudRate) return speed = s.speed, true;
    return false;
}

std::string Reason(const std::string& path, int code)
{
    switch (code) {
        case ENOENT:
        case ENODEV:
        case ENXIO: return path + " does not exist (no such device)";
        case EACCES:
        case EPERM:
            return path + ": permission denied (the user needs the device's group, as a rule "
                          "dialout)";
        case EBUSY:
        case EWOULDBLOCK: return path + " is in use by another program";
        default: return path + ": " + std::strerror(code) + " (errno " + std::to_string(code) + ")";
    }
}

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

TavroPosixSerialLine::TavroPosixSerialLine(std::string path, UniqueFd fd)
    : path_(std::move(path)), fd_(std::move(fd))
{}

std::unique_ptr<ITavroLine> TavroPosixSerialLine::Open(const std::string& path, std::string& why)
{
    // Non-blocking from the start: opening a tty whose modem lines are down
    // would otherwise wait for carrier, and every wait here has its bound.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return why = Reason(path, errno), nullptr;
    if (!::isatty(fd.get())) return why = path + " is not a serial device", nullptr;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return why = Reason(path, errno), nullptr;
    // Further opens of the tty fail with EBUSY (root excepted), as a second
    // CreateFile of a COM port does.
    if (::ioctl(fd.get(), TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL)
        return why = Reason(path, errno), nullptr;
    return std::unique_ptr<ITavroLine>(new TavroPosixSerialLine(path, std::move(fd)));
}

bool TavroPosixSerialLine::Setup(std::uint32_t baudRate)
{
    speed_t speed;
    if (!SpeedOf(baudRate, speed)) return false;
    termios t;
    if (::tcgetattr(fd_.get(), &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // The byte wait is poll's; read returns what has arrived.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
    if (::tcsetattr(fd_.get(), TCSANOW, &t) != 0) return false;
    // DTR and RTS off, as the register's line wants them. A pseudo-terminal
    // (the simulator's) has no modem lines and refuses this: that is no
    // reason to refuse the line.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_.get(), TIOCMBIC, &lines);
    return true;
}

void TavroPosixSerialLine::Purge()
{
    begin_ = end_ = 0;
    ::tcflush(fd_.get(), TCIOFLUSH);
}

bool TavroPosixSerialLine::Write(const std::uint8_t* data, std::uint32_t length,
                                 std::uint32_t& written)
{
    written = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kTavroByteTimeoutMs);
    std::uint32_t sent = 0;
    while (sent < length) {
        const ssize_t n = ::write(fd_.get(), data + sent, length - sent);
        if (n > 0) {
            sent += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // What went out before the fault is on the line all the same.
            written = sent;
            return false;
        }
        pollfd p{fd_.get(), POLLOUT, 0};
        const int left = RemainingMs(deadline);
        // The line does not take the request within the write time-out: it
        // did not go out, as when a serial write times out on Windows.
        if (left == 0 || ::poll(&p, 1, left) <= 0 || (p.revents & (POLLERR | POLLHUP))) {
            written = sent;
            return false;
        }
    }
    written = sent;
    return true;
}

bool TavroPosixSerialLine::ReadByte(std::uint8_t& byte)
{
    if (begin_ == end_) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kTavroByteTimeoutMs);
        for (;;) {
            pollfd p{fd_.get(), POLLIN, 0};
            const int ready = ::poll(&p, 1, RemainingMs(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false; // the byte time-out expired
            // The device went away (a USB adapter pulled, the far end of a
            // pty closed): a dead line, for this byte and the next.
            if (!(p.revents & POLLIN)) return false;
            const ssize_t n = ::read(fd_.get(), buffer_, sizeof buffer_);
            if (n > 0) {
                begin_ = 0;
                end_ = static_cast<std::size_t>(n);
                break;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return false;
        }
    }
    byte = buffer_[begin_++];
    return true;
}

bool TavroPosixSerialLine::Close()
{
    if (!fd_) return true;
    // Linux frees the descriptor even when close fails: never closed twice.
    const int fd = fd_.release();
    return ::close(fd) == 0 || errno == EINTR;
}

std::string TavroPosixSerialLine::Describe(std::uint32_t baudRate) const
{
    return "serial " + std::to_string(baudRate) + " " + path_;
}

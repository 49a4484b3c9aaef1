/*
 * Provides a serial line made of a pseudo-terminal pair, and a symlink that gives its slave a
 * fixed name. Pty reads and writes on the master, while the line speed is set and read on the
 * slave, where a client's own change shows up as well. Open must succeed before the other calls
 * are of use, and it makes the master non-blocking, on which the time limit in Write depends. Link
 * puts its symlink in place by a rename and later removes it if the target is still its own.
 */
#include "pty.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tavro_sim {

namespace {

struct SpeedCode {
    std::uint32_t baud;
    speed_t code;
};

// SetSpeed refuses a rate that is not in this table, and Speed reports such a rate as 0.
const SpeedCode kSpeeds[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

// The longest the line may refuse bytes before the answer counts as lost.
constexpr int kWriteStallMs = 2000;

std::string Errno(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

Pty::~Pty()
{
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
}

// On failure the descriptors opened so far stay in the object, and the destructor closes them.
bool Pty::Open(std::uint32_t baud, std::string& why)
{
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return why = Errno("posix_openpt"), false;
    if (grantpt(master) != 0 || unlockpt(master) != 0) return why = Errno("unlockpt"), false;
    const char* name = ptsname(master);
    if (!name) return why = Errno("ptsname"), false;
    // ptsname may return storage that a later call overwrites, so the name is copied.
    slaveName = name;
    slave = open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) return why = Errno(name), false;
    termios t{};
    if (tcgetattr(slave, &t) != 0) return why = Errno("tcgetattr"), false;
    // Without raw mode the terminal layer would echo bytes and translate some, such as carriage
    // return into newline, which would damage binary data.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(slave, TCSANOW, &t) != 0) return why = Errno("tcsetattr"), false;
    if (!SetSpeed(baud)) return why = "unsupported line speed " + std::to_string(baud), false;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
}

bool Pty::SetSpeed(std::uint32_t baud)
{
    for (const auto& s : kSpeeds) {
        if (s.baud != baud) continue;
        termios t{};
        if (tcgetattr(slave, &t) != 0) return false;
        cfsetispeed(&t, s.code);
        cfsetospeed(&t, s.code);
        return tcsetattr(slave, TCSANOW, &t) == 0;
    }
    return false;
}

std::uint32_t Pty::Speed() const
{
    termios t{};
    if (slave < 0 || tcgetattr(slave, &t) != 0) return 0;
    speed_t code = cfgetospeed(&t);
    for (const auto& s : kSpeeds)
        if (s.code == code) return s.baud;
    return 0;
}

void Pty::Drain()
{
    if (master >= 0) tcdrain(master);
}

// Returns the number of bytes read, 0 when nothing came in time or a signal interrupted the wait,
// and -1 on a real error.
long Pty::Read(std::uint8_t* into, std::size_t size, int waitMs)
{
    pollfd p{master, POLLIN, 0};
    int rc = poll(&p, 1, waitMs);
    if (rc < 0) return errno == EINTR ? 0 : -1;
    if (rc == 0) return 0;
    // Input is tested before a hang-up so that bytes still queued are not lost.
    if (p.revents & POLLIN) {
        ssize_t n = read(master, into, size);
        if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        return static_cast<long>(n);
    }
    // Not expected while the slave is held open; do not spin on it.
    if (p.revents & (POLLHUP | POLLERR)) usleep(100000);
    return 0;
}

bool Pty::Write(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t w = write(master, bytes + done, size - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd p{master, POLLOUT, 0};
        // The limit starts anew whenever bytes get through, so a slow line that keeps moving is
        // not given up. After false, part of the data may already have been sent.
        if (poll(&p, 1, kWriteStallMs) <= 0) return false;
    }
    return true;
}

bool Link::Create(const std::string& wanted, const std::string& to, bool force, std::string& why)
{
    struct stat st {};
    if (lstat(wanted.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode))
            return why = wanted + " exists and is not a symlink; not replacing it", false;
        struct stat targetSt {};
        // lstat looked at the link itself, while stat follows it; a failure here means that the
        // target cannot be reached.
        bool dangling = stat(wanted.c_str(), &targetSt) != 0;
        if (!dangling && !force)
            return why = wanted + " already links to a live device (another simulator?); use "
                                  "--force-link to take it",
                   false;
    }
    // Create beside it and rename over it, so the name is never missing.
    std::string temp = wanted + ".tavro-sim." + std::to_string(getpid());
    // A leftover of the same name would make symlink fail. For "com5" and process 4321 the name is
    // "com5.tavro-sim.4321", in the same directory, as rename cannot cross file systems.
    unlink(temp.c_str());
    if (symlink(to.c_str(), temp.c_str()) != 0)
        return why = Errno(("symlink " + temp).c_str()), false;
    if (rename(temp.c_str(), wanted.c_str()) != 0) {
        why = Errno(("rename to " + wanted).c_str());
        unlink(temp.c_str());
        return false;
    }
    path = wanted;
    target = to;
    return true;
}

void Link::Remove()
{
    if (path.empty()) return;
    char buf[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    // Another process may have taken the name over, and its link must stay. readlink adds no
    // closing zero, hence the explicit length.
    if (n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target) unlink(path.c_str());
    path.clear();
}

} // namespace tavro_sim

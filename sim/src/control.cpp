/*
 * Serves text commands over a Unix-domain socket without letting a slow client block the rest.
 * Listen has to succeed first; after that either Run loops on its own, or a caller with its own
 * poll loop passes the set filled by AddToPoll to ServeReady. Received bytes collect in a client's
 * pending text until a newline completes a command, the handler's reply goes to its outbox, and
 * Flush sends as much as the socket takes.
 */
#include "control.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavro_sim {

namespace {

constexpr std::size_t kMaxLine = 4096;
// Unread answers a client may leave before it is dropped.
constexpr std::size_t kMaxOutbox = 64 * 1024;

// Sends what the socket takes now; false when the client is gone.
bool Flush(int fd, std::string& outbox)
{
    while (!outbox.empty()) {
        // MSG_NOSIGNAL turns a vanished reader into an error return instead of a SIGPIPE that
        // would end the process. A full socket buffer counts as success: the unsent rest stays in
        // the outbox, and AddToPoll then asks for POLLOUT.
        ssize_t n = send(fd, outbox.data(), outbox.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return false;
        outbox.erase(0, static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

ControlServer::~ControlServer()
{
    for (Client& c : clients) close(c.fd);
    // The socket file is removed only by an object that bound it, since a failed Listen leaves
    // listener at -1. Another simulator's socket at that path therefore survives.
    if (listener >= 0) {
        close(listener);
        unlink(path.c_str());
    }
}

bool ControlServer::Listen(const std::string& where, std::string& why)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Equality is refused too, because strcpy also writes the closing zero: with the 108 bytes
    // Linux gives sun_path, 107 characters fit.
    if (where.size() >= sizeof addr.sun_path) return why = "control path too long: " + where, false;
    std::strcpy(addr.sun_path, where.c_str());

    struct stat st {};
    // lstat does not follow links, so a symbolic link at this path is refused like an ordinary
    // file and never unlinked.
    if (lstat(where.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return why = where + " exists and is not a socket", false;
        // A socket nobody answers on is left over from a simulator that died.
        int probe = socket(AF_UNIX, SOCK_STREAM, 0);
        bool live =
            probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0) close(probe);
        if (live) return why = where + " is in use by another simulator", false;
        // bind fails on a path that already exists, so the stale socket has to go first.
        unlink(where.c_str());
    }
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return why = std::string("socket: ") + std::strerror(errno), false;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 8) != 0) {
        why = "control socket " + where + ": " + std::strerror(errno);
        close(listener);
        listener = -1;
        return false;
    }
    // The channel can change what the register does: its owner only.
    chmod(where.c_str(), 0600);
    path = where;
    return true;
}

void ControlServer::AddToPoll(std::vector<pollfd>& fds) const
{
    if (listener < 0) return;
    fds.push_back({listener, POLLIN, 0});
    for (const Client& c : clients)
        fds.push_back({c.fd, static_cast<short>(c.outbox.empty() ? POLLIN : POLLIN | POLLOUT), 0});
}

void ControlServer::ServeReady(const std::vector<pollfd>& fds, const Handler& handler)
{
    // A descriptor absent from fds counts as not ready. POLLHUP and POLLERR count as ready, so
    // that recv gets to report the end of the connection.
    auto ready = [&fds](int fd) {
        for (const pollfd& p : fds)
            if (p.fd == fd) return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        return false;
    };
    // The index moves on only when the client stays, because erase shifts the next one into the
    // same place.
    for (std::size_t i = 0; i < clients.size();) {
        Client& c = clients[i];
        bool closed = !Flush(c.fd, c.outbox);
        // A client that reads nothing gets no more answers queued.
        if (!closed && ready(c.fd) && c.outbox.size() <= kMaxOutbox) {
            char buf[1024];
            ssize_t n = recv(c.fd, buf, sizeof buf, 0);
            if (n <= 0) {
                // Zero means the peer has closed. An interrupted or empty read keeps the client
                // for the next round.
                closed = !(n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK));
            } else {
                c.pending.append(buf, static_cast<std::size_t>(n));
                std::size_t nl;
                // One read may hold several commands or part of one: "ping\nsta" answers the ping
                // and keeps "sta" until its newline arrives.
                while ((nl = c.pending.find('\n')) != std::string::npos) {
                    std::string line = c.pending.substr(0, nl);
                    c.pending.erase(0, nl + 1);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    std::string reply = handler(line);
                    // One answer is one line, whatever the text inside.
                    for (char& ch : reply)
                        if (ch == '\n') ch = ' ';
                    c.outbox += reply + "\n";
                }
                // Complete lines are already taken out here, so the limit applies to the
                // unfinished rest alone.
                if (c.pending.size() > kMaxLine) {
                    c.outbox += "error: line too long\n";
                    Flush(c.fd, c.outbox);
                    closed = true;
                }
                if (!closed) closed = !Flush(c.fd, c.outbox);
            }
        }
        // Reading stops above 64 KiB of unsent answers, but one read can hold many short commands
        // with long replies, so the outbox may still jump past 128 KiB, where the client is
        // dropped.
        if (c.outbox.size() > kMaxOutbox * 2) closed = true;
        if (closed) {
            close(c.fd);
            clients.erase(clients.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    if (listener >= 0 && ready(listener)) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) clients.push_back({fd, {}, {}});
    }
}

void ControlServer::Run(const Handler& handler, const std::atomic<bool>& stop)
{
    while (!stop && listener >= 0) {
        // Built anew each round, since ServeReady adds and removes clients.
        std::vector<pollfd> fds;
        AddToPoll(fds);
        // Short waits: a stop request is seen soon.
        int rc = poll(fds.data(), fds.size(), 100);
        if (rc < 0 && errno != EINTR) return;
        if (rc > 0) ServeReady(fds, handler);
    }
}

} // namespace tavro_sim

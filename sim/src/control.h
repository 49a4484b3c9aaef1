// The run-time control channel: a Unix-domain stream socket taking one text
// command per line and answering each with one line ("ok ..." or
// "error: ..."), so a test knows a fault is armed before its next request.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <poll.h>

namespace tavro_sim {

class ControlServer {
public:
    using Handler = std::function<std::string(const std::string& line)>;

    ControlServer() = default;
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    bool Listen(const std::string& path, std::string& why);
    bool Active() const { return listener >= 0; }

    // Adds the listener and the clients to a poll set; ServeReady handles
    // whatever poll found ready among them.
    void AddToPoll(std::vector<pollfd>& fds) const;
    void ServeReady(const std::vector<pollfd>& fds, const Handler& handler);
    // Serves clients until stop is set: the body of a thread of its own.
    void Run(const Handler& handler, const std::atomic<bool>& stop);

private:
    // Clients are served in turn and never waited for: answers a client
    // does not read wait in its outbox, and one that lets it grow past a
    // limit is dropped, so no client can hold up another.
    struct Client {
        int fd;
        std::string pending;
        std::string outbox;
    };

    int listener = -1;
    std::string path;
    std::vector<Client> clients;
};

} // namespace tavro_sim

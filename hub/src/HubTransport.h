#pragma once
// The hub's connections in front of cpp-httplib. The library gives every
// connection a thread of its own for its whole life and bounds each read,
// not a request, so one client sending a byte every few seconds holds a
// thread for ever and a few dozen hold them all. Here a connection waits
// for its request in one gate thread that watches them all, and only a
// request whose headers are complete is handed to a serving thread; the
// whole request must arrive within one deadline, and one address may hold
// only so many connections.

#include <cstddef>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace TavroHub {

struct TransportLimits {
    // A request, headers and body, must have arrived this long after its
    // connection was opened or had its previous answer.
    int requestTimeoutMs = 5000;
    // The most bytes a request body may take on the wire, chunk framing
    // included; a Content-Length above it is refused before any is read.
    std::size_t maxBodyBytes = 64 * 1024;
    int maxConnectionsPerAddress = 32;
    int servingThreads = 32;
};

// A server whose connections pass the gate. Routes and checks are set up
// on it as on any httplib::Server.
std::unique_ptr<httplib::Server> MakeGatedServer(const TransportLimits& limits);

// On the thread serving a request: its connection is closed after the
// answer (a body left unread cannot be told from the next request).
void CloseAfterAnswer();

// On the thread serving a request: it has neither a length nor chunks,
// so its body is empty (the library would read until the client closes).
void NoBodyFollows();

// On the thread serving a request: whether it carried the header `name`
// with a blank value. The library drops such a header as if never sent.
bool BlankHeaderSent(const std::string& name);

// What went wrong reading the request being served, for its error answer.
enum class RequestFault { None, BodyTooLarge, TooSlow };
RequestFault CurrentRequestFault();

} // namespace TavroHub

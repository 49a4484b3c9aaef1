#include "HubTransport.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "HubJson.h"
#include "HubSockets.h"
#include "UniqueAny.h"

namespace TavroHub {

namespace {

using Clock = std::chrono::steady_clock;

// A connection serves this many requests before it is closed; the
// library's own count (5) made browsers and tills reconnect all the time.
constexpr std::size_t kRequestsPerConnection = 1000;
// The request line and headers together; the library bounds each line
// (8 KB), a client could otherwise send header lines for ever.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kReadChunk = 4096;
// How long the gate sleeps at most when no deadline is nearer.
constexpr int kGateTickMs = 1000;

// A socket's owner; closing also shuts it down, so that the client sees the
// end at once.
struct SocketTraits {
    using Type = socket_t;
    static Type Empty() noexcept { return INVALID_SOCKET; }
    static bool IsValid(Type s) noexcept { return s != INVALID_SOCKET; }
    static void Free(Type s) noexcept { CloseSocket(s); }
};
using UniqueSocket = UniqueAny<SocketTraits>;

struct Thrown {
    bool closeAfterAnswer = false;
    bool noBody = false;
    std::string head; // the request line and headers as they came
    RequestFault fault = RequestFault::None;
};
thread_local Thrown current;

bool SameNoCase(const std::string& text, std::size_t at, const std::string& name)
{
    if (text.size() < at + name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
            std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

// The value of header `name` in a request's head (request line, headers,
// blank line), its blanks trimmed; false when the head has no such line.
// Only the gate reads a head itself, to know when a request is whole; the
// library parses it again for the routes.
bool HeadValue(const std::string& head, const std::string& name, std::string& value)
{
    std::size_t line = head.find("\r\n");
    while (line != std::string::npos && line + 2 < head.size()) {
        const std::size_t begin = line + 2;
        const std::size_t end = head.find("\r\n", begin);
        if (end == std::string::npos) break;
        const std::size_t colon = head.find(':', begin);
        if (colon < end && colon - begin == name.size() && SameNoCase(head, begin, name)) {
            value = head.substr(colon + 1, end - colon - 1);
            const std::size_t first = value.find_first_not_of(" \t");
            const std::size_t last = value.find_last_not_of(" \t");
            value =
                first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
            return true;
        }
        line = end;
    }
    return false;
}

struct Connection {
    UniqueSocket socket;
    socket_t sock() const { return socket.get(); }
    std::string address;
    // Bytes read from the socket and not yet taken by the library: the
    // headers the gate collected, a body, a next request sent early.
    std::string buffer;
    std::size_t offset = 0;
    Clock::time_point deadline;
    std::size_t served = 0;

    std::size_t Buffered() const { return buffer.size() - offset; }
    bool HeadersComplete() const { return buffer.find("\r\n\r\n", offset) != std::string::npos; }
    std::size_t HeaderBytes() const { return buffer.find("\r\n\r\n", offset) + 4 - offset; }

    // Whether a serving thread can have the request without waiting on the
    // client: its headers are complete and so is a body of a declared
    // length. A length over the limit or not a number is refused at once;
    // a chunked body, and one whose client waits for "100 Continue", is
    // read by the serving thread within the request's deadline.
    bool ReadyToServe(std::size_t maxBodyBytes) const
    {
        if (!HeadersComplete()) return false;
        const std::string head = buffer.substr(offset, HeaderBytes());
        std::string length, expect;
        if (!HeadValue(head, "Content-Length", length) || HeadValue(head, "Expect", expect))
            return true;
        if (length.empty() || length.size() > 18 ||
            length.find_first_not_of("0123456789") != std::string::npos)
            return true;
        const std::size_t declared = static_cast<std::size_t>(std::stoull(length));
        return declared > maxBodyBytes || Buffered() >= HeaderBytes() + declared;
    }
};

int MillisecondsUntil(Clock::time_point when)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
    if (left.count() <= 0) return 0;
    return static_cast<int>(std::min<long long>(left.count(), 0x7fffffff));
}

bool SendAll(socket_t sock, const char* data, std::size_t size)
{
    // The socket's send time-out (the library sets it from the write
    // time-out) bounds each call: a client that reads nothing is dropped.
    while (size > 0) {
        const long n = SendSome(sock, data, std::min<std::size_t>(size, 1 << 20));
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// An answer for a connection that never reached the library: its error
// shape is the hub's own, and the connection closes after it.
void Refuse(socket_t sock, int status, const char* reason, const std::string& code,
            const std::string& message)
{
    const std::string body = ErrorBody(code, message).dump();
    const std::string answer =
        "HTTP/1.1 " + std::to_string(status) + " " + reason +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    SendAll(sock, answer.data(), answer.size());
}

// The library's view of one request on a connection. Reads come from
// what the gate collected, then from the socket, each waiting no longer
// than the request's deadline; the body may take no more than its limit.
// Writes are collected and sent in one piece before the next read and
// after the answer, so that an answer is not headers in one segment and a
// body held back by the client's delayed acknowledgement in another.
class RequestStream : public httplib::Stream {
public:
    RequestStream(Connection& connection, std::size_t maxBodyBytes)
        : connection(connection), headerBytes(connection.HeaderBytes()),
          limit(headerBytes + maxBodyBytes)
    {}

    bool is_readable() const override
    {
        return connection.Buffered() > 0 ||
               WaitReadable(connection.sock(), MillisecondsUntil(connection.deadline));
    }

    bool is_writable() const override { return true; }

    ssize_t read(char* ptr, size_t size) override
    {
        if (current.noBody && taken >= headerBytes) return 0;
        if (connection.Buffered() == 0 && !Fill()) return -1;
        if (connection.Buffered() == 0) return 0; // the client closed
        if (taken >= limit) {
            current.fault = RequestFault::BodyTooLarge;
            return -1;
        }
        const std::size_t n = std::min({size, connection.Buffered(), limit - taken});
        std::memcpy(ptr, connection.buffer.data() + connection.offset, n);
        connection.offset += n;
        taken += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        pending.append(ptr, size);
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        httplib::detail::get_remote_ip_and_port(connection.sock(), ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        httplib::detail::get_local_ip_and_port(connection.sock(), ip, port);
    }

    socket_t socket() const override { return connection.sock(); }

    bool Flush()
    {
        const bool sent = SendAll(connection.sock(), pending.data(), pending.size());
        pending.clear();
        return sent;
    }

private:
    bool Fill()
    {
        // A 100 Continue must reach the client before its body can come.
        if (!pending.empty() && !Flush()) return false;
        if (!WaitReadable(connection.sock(), MillisecondsUntil(connection.deadline))) {
            current.fault = RequestFault::TooSlow;
            return false;
        }
        char chunk[kReadChunk];
        const long n = ReceiveSome(connection.sock(), chunk, sizeof chunk);
        if (n < 0) return false;
        connection.buffer.clear();
        connection.offset = 0;
        connection.buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    Connection& connection;
    std::size_t headerBytes;
    std::size_t limit;     // bytes this request may take: headers and body
    std::size_t taken = 0; // bytes of this request the library has read
    std::string pending;
};

class GatedServer;

// Watches every connection that waits for its next request, in one thread.
class Gate {
public:
    Gate(GatedServer& server, const TransportLimits& limits) : server(server), limits(limits)
    {
        wake = UniqueSocket(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof wakeAddress;
        if (!wake ||
            ::bind(wake.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(wake.get(), reinterpret_cast<sockaddr*>(&wakeAddress), &size) != 0 ||
            !SetNonBlocking(wake.get())) {
            // Without its wake-up the gate still sees new connections at
            // its next tick; only their first answer is later.
            wake.reset();
        }
        thread = std::thread([this] { Loop(); });
    }

    ~Gate() { Stop(); }

    // A new connection from the accepting thread.
    void Admit(socket_t sock)
    {
        auto connection = std::make_unique<Connection>();
        connection->socket = UniqueSocket(sock);
        int port = 0;
        httplib::detail::get_remote_ip_and_port(sock, connection->address, port);
        {
            std::lock_guard<std::mutex> lock(mutex);
            int& count = perAddress[connection->address];
            if (stopping || count >= limits.maxConnectionsPerAddress) {
                if (count == 0) perAddress.erase(connection->address);
                Refuse(sock, 503, "Service Unavailable", "too_many_connections",
                       "this address holds " + std::to_string(limits.maxConnectionsPerAddress) +
                           " connections to the hub already; close one");
                return;
            }
            ++count;
        }
        // Answers are one write each; without Nagle's wait the last
        // segment of one is not held until the client acknowledges.
        const int on = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        Return(std::move(connection));
    }

    // A connection ready for its next request.
    void Return(std::unique_ptr<Connection> connection)
    {
        connection->buffer.erase(0, connection->offset);
        connection->offset = 0;
        connection->deadline = Clock::now() + std::chrono::milliseconds(limits.requestTimeoutMs);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!stopping) {
                incoming.push_back(std::move(connection));
                connection = nullptr;
            }
        }
        if (connection) {
            Close(std::move(connection));
            return;
        }
        Wake();
    }

    void Close(std::unique_ptr<Connection> connection)
    {
        connection->socket.reset();
        std::lock_guard<std::mutex> lock(mutex);
        auto it = perAddress.find(connection->address);
        if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        Wake();
        if (thread.joinable()) thread.join();
    }

private:
    void Wake()
    {
        if (!wake) return;
        const char byte = 0;
        ::sendto(wake.get(), &byte, 1, 0, reinterpret_cast<const sockaddr*>(&wakeAddress),
                 sizeof wakeAddress);
    }

    void Loop();

    GatedServer& server;
    TransportLimits limits;
    std::mutex mutex;
    std::vector<std::unique_ptr<Connection>> incoming;
    std::map<std::string, int> perAddress;
    bool stopping = false;
    UniqueSocket wake;
    sockaddr_in wakeAddress{};
    std::thread thread;
};

class GatedServer : public httplib::Server {
public:
    explicit GatedServer(const TransportLimits& limits)
        : limits(limits), pool(static_cast<std::size_t>(limits.servingThreads)), gate(*this, limits)
    {
        set_keep_alive_max_count(kRequestsPerConnection);
        // The accepting thread only hands each connection to the gate.
        new_task_queue = [this] { return new HandOver(*this); };
        set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
            if (!current.closeAfterAnswer) return;
            res.headers.erase("Keep-Alive");
            res.headers.erase("Connection");
            res.set_header("Connection", "close");
        });
    }

    ~GatedServer() override { ShutDown(); }

    // On a serving thread: one request whose headers are complete.
    void Serve(std::unique_ptr<Connection> connection)
    {
        current = Thrown{};
        current.head = connection->buffer.substr(connection->offset, connection->HeaderBytes());
        RequestStream stream(*connection, limits.maxBodyBytes);
        const bool last = ++connection->served >= kRequestsPerConnection;
        bool closed = false;
        bool kept = process_request(stream, last, closed, nullptr);
        kept = stream.Flush() && kept;
        if (!kept || closed || last || current.closeAfterAnswer ||
            current.fault != RequestFault::None)
            gate.Close(std::move(connection));
        else
            gate.Return(std::move(connection));
    }

    void Dispatch(std::unique_ptr<Connection> connection)
    {
        // std::function must be copyable: the connection travels as a
        // raw pointer the job owns from here.
        Connection* raw = connection.release();
        pool.enqueue([this, raw] { Serve(std::unique_ptr<Connection>(raw)); });
    }

    void ShutDown()
    {
        if (down) return;
        down = true;
        gate.Stop();
        pool.shutdown();
    }

private:
    class HandOver : public httplib::TaskQueue {
    public:
        explicit HandOver(GatedServer& server) : server(server) {}
        void enqueue(std::function<void()> fn) override { fn(); }
        void shutdown() override { server.ShutDown(); }

    private:
        GatedServer& server;
    };

    bool process_and_close_socket(socket_t sock) override
    {
        gate.Admit(sock);
        return true;
    }

    TransportLimits limits;
    httplib::ThreadPool pool;
    Gate gate;
    bool down = false;
};

void Gate::Loop()
{
    std::vector<std::unique_ptr<Connection>> waiting;
    std::vector<SocketWatch> fds;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) break;
            for (auto& connection : incoming) waiting.push_back(std::move(connection));
            incoming.clear();
        }
        Clock::time_point nearest = Clock::now() + std::chrono::milliseconds(kGateTickMs);
        for (std::size_t i = 0; i < waiting.size();) {
            Connection& c = *waiting[i];
            if (c.ReadyToServe(limits.maxBodyBytes)) {
                server.Dispatch(std::move(waiting[i]));
            } else if (!c.HeadersComplete() && c.Buffered() > kMaxHeaderBytes) {
                Refuse(c.sock(), 431, "Request Header Fields Too Large", "headers_too_large",
                       "the request's headers are over " + std::to_string(kMaxHeaderBytes) +
                           " bytes");
                Close(std::move(waiting[i]));
            } else if (Clock::now() >= c.deadline) {
                // A connection idle between requests is closed without a
                // word, as the keep-alive time-out promised it.
                if (c.Buffered() > 0)
                    Refuse(c.sock(), 408, "Request Timeout", "timeout",
                           "the request was not sent whole within " +
                               std::to_string(limits.requestTimeoutMs) + " ms");
                Close(std::move(waiting[i]));
            } else {
                nearest = std::min(nearest, c.deadline);
                ++i;
                continue;
            }
            waiting[i] = std::move(waiting.back());
            waiting.pop_back();
        }

        fds.clear();
        if (wake) fds.push_back(SocketWatch{wake.get()});
        for (const auto& connection : waiting) fds.push_back(SocketWatch{connection->sock()});
        if (fds.empty()) {
            // Nothing to watch and no wake-up: new connections wait a tick.
            std::this_thread::sleep_for(std::chrono::milliseconds(MillisecondsUntil(nearest)));
            continue;
        }
        if (!WaitAnyReadable(fds, MillisecondsUntil(nearest))) continue;

        std::size_t first = 0;
        if (wake) {
            char drain[64];
            while (ReceiveSome(wake.get(), drain, sizeof drain) > 0) {}
            first = 1;
        }
        for (std::size_t i = waiting.size(); i-- > 0;) {
            if (!fds[first + i].readable) continue;
            Connection& c = *waiting[i];
            char chunk[kReadChunk];
            const long n = ReceiveSome(c.sock(), chunk, sizeof chunk);
            if (n > 0) {
                c.buffer.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            Close(std::move(waiting[i]));
            waiting[i] = std::move(waiting.back());
            waiting.pop_back();
        }
    }
    for (auto& connection : waiting) Close(std::move(connection));
    std::lock_guard<std::mutex> lock(mutex);
    incoming.clear();
}

} // namespace

std::unique_ptr<httplib::Server> MakeGatedServer(const TransportLimits& limits)
{
    return std::make_unique<GatedServer>(limits);
}

void CloseAfterAnswer()
{
    current.closeAfterAnswer = true;
}

void NoBodyFollows()
{
    current.noBody = true;
}

bool BlankHeaderSent(const std::string& name)
{
    std::string value;
    return HeadValue(current.head, name, value) && value.empty();
}

RequestFault CurrentRequestFault()
{
    return current.fault;
}

} // namespace TavroHub

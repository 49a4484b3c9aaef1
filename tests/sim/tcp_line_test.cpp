// The simulator's network line: where it listens, and one client at a time.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "listen_address.h"
#include "tcp_line.h"

namespace tavro_sim {
namespace {

struct ListenCase {
    const char* text;
    bool valid;
    const char* host;
    std::uint16_t port;
};

const ListenCase kListenCases[] = {
    {"4001", true, "127.0.0.1", 4001},
    {"0", true, "127.0.0.1", 0},
    {"localhost:65535", true, "localhost", 65535},
    {"0.0.0.0:23", true, "0.0.0.0", 23},
    {"65536", false, nullptr, 0},
    {"99999999", false, nullptr, 0},
    {"", false, nullptr, 0},
    {"host:", false, nullptr, 0},
    {":80", false, nullptr, 0},
    {"-1", false, nullptr, 0},
    {"12ab", false, nullptr, 0},
    {"a b:80", false, nullptr, 0},
};

TEST(TcpLine, ListenAddresses)
{
    for (const ListenCase& c : kListenCases) {
        SCOPED_TRACE(c.text);
        std::string host, why;
        std::uint16_t port = 7;
        ASSERT_EQ(c.valid, ParseListenAddress(c.text, host, port, why)) << why;
        if (c.valid) {
            EXPECT_EQ(c.host, host);
            EXPECT_EQ(c.port, port);
        } else {
            EXPECT_NE(std::string::npos, why.find("--tcp")) << why;
        }
    }
}

int Connect(const std::string& address)
{
    const std::size_t colon = address.rfind(':');
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1))));
    inet_pton(AF_INET, address.substr(0, colon).c_str(), &sa.sin_addr);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    return fd;
}

// One wait of the serving loop on the line: what the client sent.
std::string Serve(TcpLine& line)
{
    std::uint8_t buf[256];
    const long n = line.Read(buf, sizeof buf, 1000);
    EXPECT_GE(n, 0);
    return n > 0 ? std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n))
                 : std::string();
}

// What the far end has: its bytes, or "EOF" when the line closed it.
std::string ReadSome(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) return "nothing";
    char buf[64];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    return n == 0 ? "EOF" : n < 0 ? "error" : std::string(buf, static_cast<std::size_t>(n));
}

TEST(TcpLine, ServesOneClientAtATime)
{
    TcpLine line;
    std::string why;
    ASSERT_TRUE(line.Listen("0", why)) << why;
    ASSERT_EQ(0u, line.Address().rfind("127.0.0.1:", 0)) << line.Address();
    EXPECT_NE("127.0.0.1:0", line.Address()); // the port the system chose

    // Nobody connected: silence, and what is written is lost.
    EXPECT_EQ("", Serve(line));
    EXPECT_TRUE(line.Write(reinterpret_cast<const std::uint8_t*>("lost"), 4));

    const int first = Connect(line.Address());
    Serve(line);
    ASSERT_TRUE(line.HasClient());

    // A second till is turned away at once (closed, or reset when it had
    // already sent something); what it sent is never read.
    const int second = Connect(line.Address());
    ASSERT_EQ(2, send(second, "xy", 2, 0));
    Serve(line);
    const std::string turnedAway = ReadSome(second);
    EXPECT_TRUE(turnedAway == "EOF" || turnedAway == "error") << turnedAway;
    EXPECT_TRUE(line.HasClient());

    ASSERT_EQ(3, send(first, "abc", 3, 0));
    EXPECT_EQ("abc", Serve(line));
    EXPECT_TRUE(line.Write(reinterpret_cast<const std::uint8_t*>("!"), 1));
    EXPECT_EQ("!", ReadSome(first));

    // The first goes; the next one is served.
    close(first);
    Serve(line);
    EXPECT_FALSE(line.HasClient());
    const int third = Connect(line.Address());
    Serve(line);
    EXPECT_TRUE(line.HasClient());
    ASSERT_EQ(1, send(third, "z", 1, 0));
    EXPECT_EQ("z", Serve(line));
    close(second);
    close(third);
}

// A till that closes and opens again at once reaches the listener before
// its hang-up has been read: it is served, not turned away.
TEST(TcpLine, AReconnectingClientIsNotTurnedAway)
{
    TcpLine line;
    std::string why;
    ASSERT_TRUE(line.Listen("127.0.0.1:0", why)) << why;
    const int first = Connect(line.Address());
    Serve(line);
    ASSERT_TRUE(line.HasClient());
    close(first);
    const int again = Connect(line.Address());
    usleep(100000);
    std::string got;
    for (int i = 0; i < 3 && got.empty(); ++i) {
        if (i == 1) {
            ASSERT_EQ(1, send(again, "q", 1, 0));
        }
        got = Serve(line);
    }
    EXPECT_EQ("q", got);
    EXPECT_TRUE(line.HasClient());
    char b;
    EXPECT_EQ(-1, recv(again, &b, 1, MSG_DONTWAIT)); // not closed on it
    close(again);
}

} // namespace
} // namespace tavro_sim

// The TCP line against listeners of the test's own on the loopback address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "TavroPosixTcpLine.h"
#include "UniquePosix.h"

namespace {

// A listening socket on 127.0.0.1 and a free port.
struct Listener {
    UniqueFd socket;
    std::uint16_t port = 0;
    Listener()
    {
        socket.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&a), size) != 0 ||
            ::listen(socket.get(), 4) != 0 ||
            ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&a), &size) != 0)
            socket.reset();
        port = ntohs(a.sin_port);
    }
    UniqueFd Accept(int ms = 5000)
    {
        pollfd p{socket.get(), POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return UniqueFd();
        return UniqueFd(::accept(socket.get(), nullptr, nullptr));
    }
    TavroPortAddress Address() const { return {"127.0.0.1", port}; }
};

std::string Received(int fd)
{
    char buf[256];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return {};
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

TEST(PosixTcpLine, SaysWhyItDidNotConnect)
{
    std::uint16_t closedPort;
    {
        Listener gone; // bound and closed again: nothing listens there now
        closedPort = gone.port;
    }
    const struct {
        TavroPortAddress address;
        const char* reason;
    } cases[] = {
        {{"127.0.0.1", closedPort}, "refused the connection"},
        {{"no-such-host.invalid", 4001}, "did not resolve"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(TavroPosixTcpLine::Connect(c.address, why)) << c.address.host;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST(PosixTcpLine, CarriesTheByteStreamBothWays)
{
    Listener listener;
    ASSERT_TRUE(listener.socket);
    std::string why;
    std::unique_ptr<ITavroLine> line = TavroPosixTcpLine::Connect(listener.Address(), why);
    ASSERT_TRUE(line) << why;
    UniqueFd peer = listener.Accept();
    ASSERT_TRUE(peer);
    EXPECT_TRUE(line->Setup(19200)); // the converter's speed is its own
    EXPECT_EQ(line->Describe(9600), "= tcp 127.0.0.1:" + std::to_string(listener.port));

    const std::uint8_t request[] = {0x10, 0x02, 0x0F, 0x00, 0xF1, 0x10, 0x03};
    std::uint32_t written = 0;
    ASSERT_TRUE(line->Write(request, sizeof request, written));
    EXPECT_EQ(written, sizeof request);
    EXPECT_EQ(Received(peer.get()),
              std::string(reinterpret_cast<const char*>(request), sizeof request));

    ASSERT_EQ(::send(peer.get(), "stale", 5, 0), 5);
    ::usleep(100 * 1000);
    line->Purge();
    ASSERT_EQ(::send(peer.get(), "\x06", 1, 0), 1);
    std::uint8_t byte = 0;
    ASSERT_TRUE(line->ReadByte(byte));
    EXPECT_EQ(byte, 0x06);
    EXPECT_EQ(line->Refusal(), "");
    EXPECT_TRUE(line->Close());
}

// A converter serving another till closes a new connection before it says
// anything; a register that answered and then went is a dead line until
// the line connects again, once, before the next exchange.
TEST(PosixTcpLine, TellsABusyFarEndFromADroppedOneAndConnectsAgain)
{
    Listener listener;
    std::string why;
    std::unique_ptr<ITavroLine> busy = TavroPosixTcpLine::Connect(listener.Address(), why);
    ASSERT_TRUE(busy) << why;
    listener.Accept().reset();
    std::uint8_t byte = 0;
    EXPECT_FALSE(busy->ReadByte(byte));
    EXPECT_EQ(busy->Refusal(), "in use by another client");

    std::unique_ptr<ITavroLine> line = TavroPosixTcpLine::Connect(listener.Address(), why);
    ASSERT_TRUE(line) << why;
    {
        UniqueFd peer = listener.Accept();
        ASSERT_EQ(::send(peer.get(), "\x06", 1, 0), 1);
        ASSERT_TRUE(line->ReadByte(byte));
    }
    EXPECT_FALSE(line->ReadByte(byte)); // the far end closed
    EXPECT_EQ(line->Refusal(), "");
    // A request on the dropped connection is lost like one on a cut cable,
    // without a signal that would end the program.
    std::uint32_t written = 0;
    const std::uint8_t request[] = {0x10, 0x02};
    EXPECT_TRUE(line->Write(request, sizeof request, written));

    EXPECT_EQ(line->Revive(), ITavroLine::Revival::Revived);
    UniqueFd again = listener.Accept();
    ASSERT_TRUE(again);
    EXPECT_EQ(line->Revive(), ITavroLine::Revival::Steady); // nothing was lost since
    ASSERT_EQ(::send(again.get(), "\x15", 1, 0), 1);
    ASSERT_TRUE(line->ReadByte(byte));
    EXPECT_EQ(byte, 0x15);
}

} // namespace

// The control socket serves each client on its own: one that sends and
// never reads its answers holds up nobody else.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "control.h"

namespace tavro_sim {

namespace {

int Connect(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One answer line within the time given, "" when none came.
std::string ReadLine(int fd, int ms)
{
    std::string line;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (line.find('\n') == std::string::npos) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        until - std::chrono::steady_clock::now())
                                        .count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) return "";
        char c[256];
        ssize_t n = recv(fd, c, sizeof c, 0);
        if (n <= 0) return "";
        line.append(c, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

} // namespace

TEST(ControlServer, AClientThatNeverReadsBlocksNoOtherClient)
{
    const std::string path = "/tmp/tavro-control-test-" + std::to_string(getpid());
    ControlServer server;
    std::string why;
    ASSERT_TRUE(server.Listen(path, why)) << why;
    std::atomic<bool> stop{false};
    // Long answers fill the socket buffers quickly.
    const std::string big(3000, 'x');
    std::thread serving([&] { server.Run([&](const std::string&) { return "ok " + big; }, stop); });

    int greedy = Connect(path);
    ASSERT_GE(greedy, 0);
    // Commands enough for megabytes of answers, none of them read.
    std::string burst;
    for (int i = 0; i < 2000; ++i) burst += "state\n";
    std::thread flood([&] { send(greedy, burst.data(), burst.size(), MSG_NOSIGNAL); });

    int polite = Connect(path);
    ASSERT_GE(polite, 0);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(send(polite, "ping\n", 5, MSG_NOSIGNAL), 5);
        EXPECT_EQ(ReadLine(polite, 2000), "ok " + big) << "answer " << i;
    }
    close(polite);
    shutdown(greedy, SHUT_RDWR);
    flood.join();
    close(greedy);
    stop = true;
    serving.join();
}

} // namespace tavro_sim

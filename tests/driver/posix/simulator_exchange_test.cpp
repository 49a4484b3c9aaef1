// A whole exchange natively: the driver on its POSIX port, the register
// simulator on a pty and on TCP at once, the port numbers mapped through a
// ports file of the test's own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "TavroClock.h"
#include "RegisterSession.h"
#include "TavroDriver.h"
#include "TavroLogFile.h"
#include "TavroPosixLog.h"
#include "UniquePosix.h"

extern char** environ;

namespace {

std::uint16_t FreePort()
{
    UniqueFd s(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&a), size) != 0 ||
        ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// tavro-sim on a pty linked into the folder and on a TCP port; stopped and
// waited for at the end of the test.
class Simulator {
public:
    Simulator(const std::string& link, std::uint16_t tcp)
    {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // Its notes on clients coming and going are not the test's output.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string port = std::to_string(tcp);
        const char* argv[] = {TAVRO_SIM_PATH, "--link",     link.c_str(), "--force-link",
                              "--tcp",        port.c_str(), "--quiet",    nullptr};
        if (posix_spawn(&pid_, TAVRO_SIM_PATH, &actions, nullptr, const_cast<char**>(argv),
                        environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_.reset(out[0]);
    }
    ~Simulator()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // Until the simulator says it is ready, within 10 s.
    bool Ready()
    {
        std::string said;
        pollfd p{output_.get(), POLLIN, 0};
        while (said.find("ready on") == std::string::npos && ::poll(&p, 1, 10000) > 0) {
            char buf[256];
            const ssize_t n = ::read(output_.get(), buf, sizeof buf);
            if (n <= 0) return false;
            said.append(buf, static_cast<std::size_t>(n));
        }
        return said.find("ready on") != std::string::npos;
    }

private:
    pid_t pid_ = -1;
    UniqueFd output_;
};

std::string LogName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof name, "VUDAdaza-%Y%m%d.log", &local);
    return name;
}

TEST(SimulatorExchange, TheDriverTalksToTheRegisterOnAPtyAndOnTcp)
{
    const std::string dir = ::testing::TempDir() + "tavro-posix-" + std::to_string(::getpid());
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/tavro'").c_str()), 0);
    const std::string link = dir + "/ttyTavro";
    const std::uint16_t tcp = FreePort();
    ASSERT_NE(tcp, 0);
    std::ofstream(dir + "/tavro/ports.conf")
        << "COM7 = " << link << "\nCOM8 = 127.0.0.1:" << tcp << "\n";
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // Every exchange logged, as a technician would switch it on for one run.
    ::setenv("VUDADAZA_LOG", (dir + "/log").c_str(), 1);

    Simulator sim(link, tcp);
    ASSERT_TRUE(sim.Ready());
    std::unique_ptr<ITavroPort> port = CreateTavroLinePort();
    for (std::uint8_t number : {7, 8}) {
        TTavroDriver driver(*port, TavroSystemClock(), TavroPosixLogFile());
        ASSERT_EQ(driver.OpenPort(number, 9600), drOk)
            << int(number) << ": " << driver.LineFailure();
        // The status request: the register answers with its status block.
        EXPECT_EQ(driver.SendCommand(0x00, nullptr, 0), drOk) << int(number);
        EXPECT_EQ(driver.LastAnswer().command, 0x00);
        // A second driver of this program is refused the same port.
        TTavroDriver second(*port, TavroSystemClock(), TavroSystemLogFile());
        EXPECT_EQ(second.OpenPort(number, 9600), drPortOpenFailed);
        EXPECT_NE(second.LineFailure().find("already open in this program"), std::string::npos)
            << second.LineFailure();
        EXPECT_EQ(driver.ClosePort(), drOk);
    }
    TTavroDriver unmapped(*port, TavroSystemClock(), TavroSystemLogFile());
    EXPECT_EQ(unmapped.OpenPort(5, 9600), drPortOpenFailed);
    EXPECT_NE(unmapped.LineFailure().find("COM5 is not mapped"), std::string::npos)
        << unmapped.LineFailure();
    // The log has both lines' exchanges, each line named as it was opened.
    std::string logged;
    {
        std::ifstream in(dir + "/log/" + LogName());
        std::stringstream s;
        s << in.rdbuf();
        logged = s.str();
    }
    EXPECT_NE(logged.find(link), std::string::npos) << logged;
    EXPECT_NE(logged.find("= tcp 127.0.0.1:" + std::to_string(tcp)), std::string::npos) << logged;
    ::unsetenv("VUDADAZA_LOG");
    ::unsetenv("XDG_CONFIG_HOME");
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The register session on its own production port, as the native programs
// use it: the port number through ports.conf, a receipt and its evidence.
TEST(SimulatorExchange, TheSessionSellsOnThePortTheFileNames)
{
    const std::string dir = ::testing::TempDir() + "tavro-session-" + std::to_string(::getpid());
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/tavro'").c_str()), 0);
    const std::string link = dir + "/ttyTavro";
    std::ofstream(dir + "/tavro/ports.conf") << "COM6 = " << link << "\n";
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    {
        Simulator sim(link, FreePort());
        ASSERT_TRUE(sim.Ready());
        Tavro::RegisterSession session;
        ASSERT_TRUE(session.Open(6).Succeeded()) << session.ErrorMessage();
        Tavro::StatusRecord status;
        ASSERT_TRUE(session.ReadStatus(status).Succeeded());
        EXPECT_EQ(status.serialNumber, "ТС00000001"); // the register's 866 text, as UTF-8
        std::string before;
        ASSERT_TRUE(session.LastRecNumber(before).Succeeded());
        ASSERT_TRUE(session.BeginReceipt().Succeeded());
        ASSERT_TRUE(session.PrintRecItem("Молоко", 1, 350, false, 2, 0).Succeeded())
            << session.ErrorMessage();
        ASSERT_TRUE(session.Payment(3, 0, "").Succeeded()) << session.ErrorMessage();
        std::string after;
        ASSERT_TRUE(session.LastRecNumber(after).Succeeded());
        EXPECT_EQ(std::stoi(after), std::stoi(before) + 1);
        EXPECT_TRUE(session.Close().Succeeded());
    }
    ::unsetenv("XDG_CONFIG_HOME");
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace

// A port number mapped to a TCP address: the driver connects instead of
// opening the COM device and keeps the serial exchange rules. The far end
// is a listener of the test on the loopback address, on a port the system
// picks.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TavroDriver.h"
#include "TavroPortMap.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kStatusRequest = {0x10, 0x02, 0x0F, 0x0E, 0xE3, 0x10, 0x03};
const Bytes kStatusAnswer = {0x06, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xE3, 0x10, 0x03};

// The two bitnesses run at once in one prefix, whose user settings they
// share: each maps port numbers of its own.
const std::uint8_t kPort = sizeof(void*) == 8 ? 241 : 245;
const std::uint8_t kOtherPort = kPort + 1;

// Sets (or, for an empty text, removes) the mapping of a port under one
// root for the life of the object.
class Mapping {
public:
    Mapping(HKEY root, std::uint8_t port, const std::string& text) : root_(root), port_(port)
    {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(root, kTavroPortMapKey, 0, nullptr, 0,
                                  KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr));
        const std::string name = TavroPortValueName(port);
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(text.c_str()),
                                                static_cast<DWORD>(text.size() + 1)));
        RegCloseKey(key);
    }
    ~Mapping()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root_, kTavroPortMapKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(key, TavroPortValueName(port_).c_str());
            RegCloseKey(key);
        }
    }

private:
    HKEY root_;
    std::uint8_t port_;
};

// A register on the far end of a connection, played by a script: it is
// handed the accepted socket and does what the case needs.
class FarEnd {
public:
    using Script = std::function<void(SOCKET)>;

    // Serves `accepts` connections in turn, each with the script.
    explicit FarEnd(Script script, int accepts = 1)
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
        int size = sizeof sa;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &size);
        port_ = ntohs(sa.sin_port);
        EXPECT_EQ(0, listen(listener_, 1));
        thread_ = std::thread([this, script, accepts] {
            for (int i = 0; i < accepts; ++i) {
                SOCKET s = accept(listener_, nullptr, nullptr);
                if (s == INVALID_SOCKET) return;
                script(s);
                closesocket(s);
            }
        });
    }
    ~FarEnd()
    {
        closesocket(listener_); // ends an accept nobody came to
        thread_.join();
        WSACleanup();
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

    // A port where nothing listens: the system's pick, closed again.
    static std::string RefusingAddress()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        int size = sizeof sa;
        getsockname(s, reinterpret_cast<sockaddr*>(&sa), &size);
        closesocket(s);
        WSACleanup();
        return "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
    }

private:
    SOCKET listener_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// Reads one request up to its closing DLE ETX (the requests here carry no
// stuffed bytes).
Bytes ReadRequest(SOCKET s)
{
    Bytes got;
    char b;
    while (recv(s, &b, 1, 0) == 1) {
        got.push_back(static_cast<std::uint8_t>(b));
        if (got.size() >= 4 && got[got.size() - 2] == 0x10 && got.back() == 0x03) break;
    }
    return got;
}

void Send(SOCKET s, const Bytes& bytes)
{
    send(s, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
}

void WaitForPeerClose(SOCKET s)
{
    char b;
    while (recv(s, &b, 1, 0) > 0) {}
}

} // namespace

TEST(DriverNetworkPort, AnExchangeRunsAsOnTheSerialLine)
{
    Bytes received;
    FarEnd farEnd([&](SOCKET s) {
        received = ReadRequest(s);
        Send(s, kStatusAnswer);
        WaitForPeerClose(s);
    });
    Mapping mapping(HKEY_CURRENT_USER, kPort, farEnd.Address());
    TTavroDriver driver;
    // The line speed means nothing on the network; any is accepted.
    ASSERT_EQ(drOk, driver.OpenPort(kPort, 115200));
    EXPECT_EQ(drOk, driver.SetupPort(1));
    EXPECT_EQ(drOk, driver.SendCommand(0x0E, nullptr, 0));
    EXPECT_EQ(kStatusRequest, received);
    EXPECT_EQ(drOk, driver.ClosePort());
}

TEST(DriverNetworkPort, PurgeDropsWhatArrivedBeforeTheRequest)
{
    FarEnd farEnd([&](SOCKET s) {
        // A late answer of an earlier exchange, then the real one.
        Send(s, {0x06, 0x10, 0x02, 0x0E, 0x0E, 0x00, 0x00, 0x00, 0xE4, 0x10, 0x03});
        ReadRequest(s);
        Send(s, kStatusAnswer);
        WaitForPeerClose(s);
    });
    Mapping mapping(HKEY_CURRENT_USER, kPort, farEnd.Address());
    TTavroDriver driver;
    ASSERT_EQ(drOk, driver.OpenPort(kPort, 9600));
    Sleep(300);
    EXPECT_EQ(drOk, driver.SendCommand(0x0E, nullptr, 0));
}

TEST(DriverNetworkPort, ASilentFarEndIsNoAnswerAfterTheByteWait)
{
    FarEnd farEnd([&](SOCKET s) {
        ReadRequest(s);
        WaitForPeerClose(s);
    });
    Mapping mapping(HKEY_CURRENT_USER, kPort, farEnd.Address());
    TTavroDriver driver;
    ASSERT_EQ(drOk, driver.OpenPort(kPort, 9600));
    const DWORD start = GetTickCount();
    EXPECT_EQ(drNoAnswer, driver.SendCommand(0x0E, nullptr, 0));
    EXPECT_GE(GetTickCount() - start, kTavroByteTimeoutMs - 100);
}

// A connection cut is a cut cable for the exchange it cuts: an answer cut
// short is incomplete. The next exchange connects again, as the serial
// line carries the next request, so what the register did can still be
// asked.
TEST(DriverNetworkPort, ADroppedConnectionIsTakenUpAgain)
{
    int served = 0;
    FarEnd farEnd(
        [&](SOCKET s) {
            if (served++ == 0) {
                ReadRequest(s);
                Send(s, {0x06, 0x10, 0x02, 0x0F});
                return; // and the connection goes
            }
            const Bytes request = ReadRequest(s);
            // sequence 16, the second request: its byte is doubled
            EXPECT_EQ((Bytes{0x10, 0x02, 0x10, 0x10, 0x0E, 0xE2, 0x10, 0x03}), request);
            Send(s, {0x06, 0x10, 0x02, 0x10, 0x10, 0x0E, 0x00, 0x00, 0x00, 0xE2, 0x10, 0x03});
            WaitForPeerClose(s);
        },
        2);
    Mapping mapping(HKEY_CURRENT_USER, kPort, farEnd.Address());
    TTavroDriver driver;
    ASSERT_EQ(drOk, driver.OpenPort(kPort, 9600));
    EXPECT_EQ(drIncompleteAnswer, driver.SendCommand(0x0E, nullptr, 0));
    Sleep(200);
    EXPECT_EQ(drOk, driver.SendCommand(0x0E, nullptr, 0));
    EXPECT_EQ(drOk, driver.ClosePort());
}

// With nobody listening any more the line stays dead, and says so at once.
TEST(DriverNetworkPort, ADroppedConnectionWithNobodyBehindIsADeadLine)
{
    TTavroDriver driver;
    {
        FarEnd farEnd([&](SOCKET s) {
            ReadRequest(s);
            Send(s, {0x06, 0x10, 0x02, 0x0F});
        });
        Mapping mapping(HKEY_CURRENT_USER, kPort, farEnd.Address());
        ASSERT_EQ(drOk, driver.OpenPort(kPort, 9600));
        EXPECT_EQ(drIncompleteAnswer, driver.SendCommand(0x0E, nullptr, 0));
    } // the far end and its listener go
    const DWORD start = GetTickCount();
    EXPECT_EQ(drNoAnswer, driver.SendCommand(0x0E, nullptr, 0));
    EXPECT_EQ(drNoAnswer, driver.SendCommand(0x0E, nullptr, 0));
    EXPECT_LT(GetTickCount() - start, kTavroByteTimeoutMs); // nobody to wait for
    EXPECT_EQ(drOk, driver.ClosePort());
}

TEST(DriverNetworkPort, ARefusedConnectionIsAMissingPort)
{
    Mapping mapping(HKEY_CURRENT_USER, kPort, FarEnd::RefusingAddress());
    TTavroDriver driver;
    EXPECT_EQ(drPortOpenFailed, driver.OpenPort(kPort, 9600));
    EXPECT_FALSE(driver.IsPortOpen());
}

TEST(DriverNetworkPort, AMalformedMappingIsAMissingPort)
{
    for (const char* text : {"127.0.0.1", "127.0.0.1:0", "not a host:1", ""}) {
        SCOPED_TRACE(text);
        Mapping mapping(HKEY_CURRENT_USER, kPort, text);
        TTavroDriver driver;
        EXPECT_EQ(drPortOpenFailed, driver.OpenPort(kPort, 9600));
        EXPECT_FALSE(driver.IsPortOpen());
    }
}

TEST(DriverNetworkPort, TheUsersMappingComesBeforeTheMachines)
{
    auto answerOnce = [](SOCKET s) {
        ReadRequest(s);
        Send(s, kStatusAnswer);
        WaitForPeerClose(s);
    };
    {
        FarEnd farEnd(answerOnce);
        Mapping machine(HKEY_LOCAL_MACHINE, kPort, FarEnd::RefusingAddress());
        Mapping user(HKEY_CURRENT_USER, kPort, farEnd.Address());
        TTavroDriver driver;
        ASSERT_EQ(drOk, driver.OpenPort(kPort, 9600));
        EXPECT_EQ(drOk, driver.SendCommand(0x0E, nullptr, 0));
    }
    {
        FarEnd farEnd(answerOnce);
        Mapping machine(HKEY_LOCAL_MACHINE, kOtherPort, farEnd.Address());
        TTavroDriver driver;
        ASSERT_EQ(drOk, driver.OpenPort(kOtherPort, 9600));
        EXPECT_EQ(drOk, driver.SendCommand(0x0E, nullptr, 0));
    }
}

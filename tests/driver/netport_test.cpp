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
// handed each accepted socket with its number (0 for the first) and does
// what the case needs; it serves up to `connections` of them in turn.
class FarEnd {
public:
    using Script = std::function<void(SOCKET, int)>;

    explicit FarEnd(std::function<void(SOCKET)> script)
        : FarEnd([script](SOCKET s, int) { script(s); }, 1)
    {}
    FarEnd(Script script, int connections)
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
        thread_ = std::thread([this, script, connections] {
            for (int n = 0; n < connections; ++n) {
                SOCKET s = accept(listener_, nullptr, nullptr);
                if (s == INVALID_SOCKET) return;
                script(s, n);
                closesocket(s);
            }
        });
    }
    ~FarEnd()
    {
        StopListening(); // ends an accept nobody came to
        thread_.join();
        WSACleanup();
    }
    // From now on a connection is refused, as by a register switched off.
    void StopListening()
    {
        if (listener_ != INVALID_SOCKET) closesocket(listener_);
        listener_ = INVALID_SOCKET;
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

// The sequence and command of a request as read off the socket.
void SequenceAndCommand(const Bytes& request, std::uint8_t& seq, std::uint8_t& cmd)
{
    Bytes body;
    for (std::size_t i = 2; i + 2 < request.size(); ++i) {
        body.push_back(request[i]);
        if (request[i] == 0x10) ++i;
    }
    seq = body.size() > 0 ? body[0] : 0;
    cmd = body.size() > 1 ? body[1] : 0;
}

// The register's answer to `request`: ACK, then the frame with `data`.
Bytes AnswerTo(const Bytes& request, const Bytes& data = {})
{
    std::uint8_t seq = 0, cmd = 0;
    SequenceAndCommand(request, seq, cmd);
    Bytes body = {seq, cmd, 0x00, 0x00, 0x00};
    body.insert(body.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (std::uint8_t b : body) sum = static_cast<std::uint8_t>(sum + b);
    body.push_back(static_cast<std::uint8_t>(0 - sum));
    Bytes out = {0x06, 0x10, 0x02};
    for (std::uint8_t b : body) {
        out.push_back(b);
        if (b == 0x10) out.push_back(0x10);
    }
    out.push_back(0x10);
    out.push_back(0x03);
    return out;
}

// A status answer's data with the register's serial number.
Bytes StatusData(const std::string& serial)
{
    Bytes data = {0x00, 0x00};
    data.insert(data.end(), serial.begin(), serial.end());
    data.resize(40, 0x00);
    return data;
}

// Answers every request until the driver closes: status requests with the
// serial number, anything else with an empty answer. Counts what it got.
void ServeAs(SOCKET s, const std::string& serial, std::vector<std::uint8_t>* commands = nullptr,
             int answers = -1)
{
    for (int n = 0; answers < 0 || n < answers; ++n) {
        const Bytes request = ReadRequest(s);
        if (request.size() < 4) return;
        std::uint8_t seq = 0, cmd = 0;
        SequenceAndCommand(request, seq, cmd);
        if (commands) commands->push_back(cmd);
        Send(s, AnswerTo(request, cmd == 0x00 ? StatusData(serial) : Bytes()));
    }
}

TavroDriverResult Status(TTavroDriver& driver)
{
    std::vector<std::uint8_t> data;
    return driver.GetStatus(data);
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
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
    TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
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
    TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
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
    TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
    ASSERT_EQ(drOk, driver.OpenPort(kPort, 9600));
    const DWORD start = GetTickCount();
    EXPECT_EQ(drNoAnswer, driver.SendCommand(0x0E, nullptr, 0));
    EXPECT_GE(GetTickCount() - start, kTavroByteTimeoutMs - 100);
}

// A connection cut is a dead line for the exchange that finds the cut: an
// answer cut short is incomplete, a request after the cut finds nobody at
// once. With the far end gone for good, every later exchange finds nobody
// too, at once (the connection is tried again and refused each time).
TEST(DriverNetworkPort, ADroppedConnectionIsADeadLine)
{
    FarEnd farEnd([&](SOCKET s) {
        ReadRequest(s);
        Send(s, {0x06, 0x10, 0x02, 0x0F});
    });
    Mapping mapping(HKEY_CURRENT_USER, kPort, farEnd.Address());
    TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
    ASSERT_EQ(drOk, driver.OpenPort(kPort, 9600));
    EXPECT_EQ(drIncompleteAnswer, driver.SendCommand(0x0E, nullptr, 0));
    farEnd.StopListening();
    Sleep(200);
    const DWORD start = GetTickCount();
    EXPECT_EQ(drNoAnswer, driver.SendCommand(0x0E, nullptr, 0));
    EXPECT_EQ(drNoAnswer, driver.SendCommand(0x0E, nullptr, 0));
    EXPECT_LT(GetTickCount() - start, kTavroByteTimeoutMs); // nobody to wait for
    EXPECT_EQ(drOk, driver.ClosePort());
}

// A register whose connection dropped and that is back: the call after the
// one that found the drop connects again, identifies the register by its
// serial number, and goes on; a different register at the address is never
// used.
TEST(DriverNetworkPort, AConnectionComesBackToTheSameRegisterOnly)
{
    struct Case {
        const char* what;
        const char* serialBack;
        TavroDriverResult afterDrop;
        TavroDriverResult later;
        std::vector<std::uint8_t> secondConnectionGot;
    } cases[] = {
        {"the same register", "SN00000001", drOk, drOk, {0x00, 0x0E, 0x0E}},
        {"another register", "SN00000002", drPortOpenFailed, drPortOpenFailed, {0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> second;
        {
            FarEnd farEnd(
                [&](SOCKET s, int n) {
                    if (n == 0)
                        ServeAs(s, "SN00000001", nullptr, 2); // the status, one command, gone
                    else
                        ServeAs(s, c.serialBack, &second);
                },
                2);
            Mapping mapping(HKEY_CURRENT_USER, kPort, farEnd.Address());
            TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
            ASSERT_EQ(drOk, driver.OpenPort(kPort, 9600));
            ASSERT_EQ(drOk, Status(driver)); // as Open reads it
            ASSERT_EQ(drOk, driver.SendCommand(0x0E, nullptr, 0));
            Sleep(200);
            // The call that finds the drop reports a dead line, and no more.
            EXPECT_EQ(drNoAnswer, driver.SendCommand(0x0E, nullptr, 0));
            EXPECT_TRUE(driver.LineFailure().empty()) << driver.LineFailure();
            EXPECT_EQ(c.afterDrop, driver.SendCommand(0x0E, nullptr, 0));
            EXPECT_EQ(c.later, driver.SendCommand(0x0E, nullptr, 0));
            if (c.later != drOk) {
                EXPECT_TRUE(Has(driver.LineFailure(), "another register")) << driver.LineFailure();
            }
            EXPECT_EQ(drOk, driver.ClosePort());
        } // the far end has served its last connection: what it got is complete
        EXPECT_EQ(c.secondConnectionGot, second);
    }
}

// A far end that closes the connection before answering anything is busy
// with another client (a converter, the simulator): the port is in use.
TEST(DriverNetworkPort, AFarEndThatClosesAtOnceIsAPortInUse)
{
    FarEnd farEnd([&](SOCKET) {});
    Mapping mapping(HKEY_CURRENT_USER, kPort, farEnd.Address());
    TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
    ASSERT_EQ(drOk, driver.OpenPort(kPort, 9600));
    const DWORD start = GetTickCount();
    EXPECT_EQ(drPortOpenFailed, driver.SendCommand(0x0E, nullptr, 0));
    EXPECT_LT(GetTickCount() - start, kTavroByteTimeoutMs);
    EXPECT_EQ("in use by another client", driver.LineFailure());
}

// Reads are buffered, the rules stay: an answer that comes in pieces is
// whole, and a pause of more than the byte wait inside it cuts it short.
TEST(DriverNetworkPort, AnAnswerInPiecesKeepsTheByteWait)
{
    struct Case {
        const char* what;
        DWORD pauseMs;
        TavroDriverResult result;
    } cases[] = {{"a short pause", 300, drOk},
                 {"longer than the byte wait", kTavroByteTimeoutMs + 700, drIncompleteAnswer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FarEnd farEnd([&](SOCKET s) {
            const Bytes answer = AnswerTo(ReadRequest(s));
            Send(s, Bytes(answer.begin(), answer.begin() + 5));
            Sleep(c.pauseMs);
            Send(s, Bytes(answer.begin() + 5, answer.end()));
            WaitForPeerClose(s);
        });
        Mapping mapping(HKEY_CURRENT_USER, kPort, farEnd.Address());
        TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
        ASSERT_EQ(drOk, driver.OpenPort(kPort, 9600));
        EXPECT_EQ(c.result, driver.SendCommand(0x0E, nullptr, 0));
        EXPECT_EQ(drOk, driver.ClosePort());
    }
}

// Two objects of one program on one port would take each other's answers:
// the second open fails at once, as Windows does for a COM port, and the
// port is free again once the first closes it.
TEST(DriverNetworkPort, ASecondOpenInTheProgramFailsAtOnce)
{
    FarEnd farEnd([&](SOCKET s, int) { WaitForPeerClose(s); }, 2);
    Mapping mapping(HKEY_CURRENT_USER, kPort, farEnd.Address());
    TTavroDriver first(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
    TTavroDriver second(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
    ASSERT_EQ(drOk, first.OpenPort(kPort, 9600));
    const DWORD start = GetTickCount();
    EXPECT_EQ(drPortOpenFailed, second.OpenPort(kPort, 9600));
    EXPECT_LT(GetTickCount() - start, 1000u);
    EXPECT_TRUE(Has(second.LineFailure(), "already open in this program")) << second.LineFailure();
    EXPECT_EQ(drOk, first.ClosePort());
    EXPECT_EQ(drOk, second.OpenPort(kPort, 9600));
}

TEST(DriverNetworkPort, ARefusedConnectionIsAMissingPort)
{
    Mapping mapping(HKEY_CURRENT_USER, kPort, FarEnd::RefusingAddress());
    TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
    EXPECT_EQ(drPortOpenFailed, driver.OpenPort(kPort, 9600));
    EXPECT_FALSE(driver.IsPortOpen());
    // The technician's reason: which port, which address, what happened.
    EXPECT_TRUE(Has(driver.LineFailure(), TavroPortValueName(kPort) + " is mapped to 127.0.0.1:") &&
                Has(driver.LineFailure(), "refused the connection"))
        << driver.LineFailure();
}

TEST(DriverNetworkPort, AMalformedMappingIsAMissingPort)
{
    for (const char* text : {"127.0.0.1", "127.0.0.1:0", "not a host:1", ""}) {
        SCOPED_TRACE(text);
        Mapping mapping(HKEY_CURRENT_USER, kPort, text);
        TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
        EXPECT_EQ(drPortOpenFailed, driver.OpenPort(kPort, 9600));
        EXPECT_FALSE(driver.IsPortOpen());
        EXPECT_TRUE(Has(driver.LineFailure(), "the port counts as missing"))
            << driver.LineFailure();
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
        TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
        ASSERT_EQ(drOk, driver.OpenPort(kPort, 9600));
        EXPECT_EQ(drOk, driver.SendCommand(0x0E, nullptr, 0));
    }
    {
        FarEnd farEnd(answerOnce);
        Mapping machine(HKEY_LOCAL_MACHINE, kOtherPort, farEnd.Address());
        TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
        ASSERT_EQ(drOk, driver.OpenPort(kOtherPort, 9600));
        EXPECT_EQ(drOk, driver.SendCommand(0x0E, nullptr, 0));
    }
}

// The termios line on a pty pair: the test holds the master end, as the
// register would hold the far end of the cable.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "TavroPosixPort.h"
#include "TavroPosixSerialLine.h"
#include "UniquePosix.h"

namespace {

// Runs the serial line on the slave end of a pty while the test plays the far end through the
// master. PtyPair owns both descriptors and the path; OpenSetUp opens that path and sets 9600,
// after which bytes from PtyPair::Write arrive at ReadByte and bytes from the line's Write are
// collected by PtyPair::Read. The later tests depend on timing, on the master being closed, or on
// the device being held already. OpenTavroLine and TavroPosixSerialLine::Open are both used,
// because they refuse a second open for different reasons.
struct PtyPair {
    UniqueFd master, slave;
    std::string path;
    PtyPair()
    {
        int m = -1, s = -1;
        char name[128] = {};
        if (::openpty(&m, &s, name, nullptr, nullptr) == 0) {
            master.reset(m);
            slave.reset(s);
            path = name;
        }
    }
    // What the master end reads within ms.
    std::string Read(int ms = 1000)
    {
        std::string got;
        pollfd p{master.get(), POLLIN, 0};
        while (::poll(&p, 1, ms) > 0) {
            char buf[256];
            const ssize_t n = ::read(master.get(), buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
            // The first bytes may take the full wait, but after them 100 ms of silence ends the
            // read, so a complete request does not cost another second.
            ms = 100;
        }
        return got;
    }
    // ASSERT leaves only this helper when it fails, not the test that called it, so the caller
    // runs on with the failure recorded.
    void Write(const std::string& bytes)
    {
        ASSERT_EQ(::write(master.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
};

// May return null after recording the failure, since ASSERT cannot be used in a function with a
// result; callers check the line before using it.
std::unique_ptr<ITavroLine> OpenSetUp(const std::string& path)
{
    std::string why;
    std::unique_ptr<ITavroLine> line = TavroPosixSerialLine::Open(path, why);
    EXPECT_TRUE(line) << why;
    if (line) {
        EXPECT_TRUE(line->Setup(9600));
    }
    return line;
}

TEST(PosixSerialLine, RefusesWhatIsNoSerialDeviceWithTheReason)
{
    char file[] = "/tmp/tavro-not-a-tty-XXXXXX";
    // An ordinary file exists and can be opened, so it gets past the first reason and must be
    // refused for not being a terminal.
    UniqueFd f(::mkstemp(file));
    ASSERT_TRUE(f);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {"/dev/tavro-no-such-device", "does not exist"},
        {file, "is not a serial device"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(TavroPosixSerialLine::Open(c.path, why)) << c.path;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.path << ": " << why;
    }
    ::unlink(file);
}

TEST(PosixSerialLine, TakesTheRegisterSpeedsAndRefusesOthers)
{
    PtyPair pty;
    ASSERT_FALSE(pty.path.empty());
    std::string why;
    std::unique_ptr<ITavroLine> line = TavroPosixSerialLine::Open(pty.path, why);
    ASSERT_TRUE(line) << why;
    for (std::uint32_t speed : {1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u})
        EXPECT_TRUE(line->Setup(speed)) << speed;
    // 110 has a termios constant of its own, B110, so its refusal shows that the line keeps to its
    // own set of speeds and not to whatever termios knows.
    for (std::uint32_t speed : {0u, 110u, 12345u, 10000000u})
        EXPECT_FALSE(line->Setup(speed)) << speed;
    EXPECT_TRUE(line->Close());
}

TEST(PosixSerialLine, WritesWholeRequestsAndReadsByteByByte)
{
    PtyPair pty;
    std::unique_ptr<ITavroLine> line = OpenSetUp(pty.path);
    ASSERT_TRUE(line);
    const std::uint8_t request[] = {0x10, 0x02, 0x10, 0x10, 0x00, 0xF0, 0x10, 0x03};
    std::uint32_t written = 0;
    ASSERT_TRUE(line->Write(request, sizeof request, written));
    EXPECT_EQ(written, sizeof request);
    // The length is given because the request holds a zero byte: read as a C string it would end
    // after four of its eight bytes.
    EXPECT_EQ(pty.Read(), std::string(reinterpret_cast<const char*>(request), sizeof request));

    // There is no line end among these bytes. A terminal in its usual line mode would hold them
    // back until one came, so their arrival shows that Setup turned that mode off.
    pty.Write("\x06\x10\x02");
    std::string got;
    std::uint8_t byte = 0;
    while (got.size() < 3 && line->ReadByte(byte)) got.push_back(static_cast<char>(byte));
    EXPECT_EQ(got, "\x06\x10\x02");
}

TEST(PosixSerialLine, PurgeDropsWhatHasArrived)
{
    PtyPair pty;
    std::unique_ptr<ITavroLine> line = OpenSetUp(pty.path);
    ASSERT_TRUE(line);
    pty.Write("stale");
    std::uint8_t byte = 0;
    ASSERT_TRUE(line->ReadByte(byte)); // some of it even buffered already
    ::usleep(100 * 1000);
    // Purge has to empty both the kernel's queue and anything the line has buffered itself. The
    // read above took the s, so if either were left, the next byte would be the t of "stale" and
    // not the A.
    line->Purge();
    pty.Write("A");
    ASSERT_TRUE(line->ReadByte(byte));
    EXPECT_EQ(byte, 'A');
}

// The byte wait is bounded: a silent register costs kTavroByteTimeoutMs a
// byte, and a vanished far end costs nothing.
TEST(PosixSerialLine, ASilentLineTimesOutAndAVanishedOneFailsAtOnce)
{
    PtyPair pty;
    std::unique_ptr<ITavroLine> line = OpenSetUp(pty.path);
    ASSERT_TRUE(line);
    using Clock = std::chrono::steady_clock;
    std::uint8_t byte = 0;
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(line->ReadByte(byte));
    const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // The wait may end up to 50 ms early by this clock, and the upper bound of three timeouts
    // leaves room for a busy machine.
    EXPECT_GE(silent.count(), kTavroByteTimeoutMs - 50);
    EXPECT_LT(silent.count(), kTavroByteTimeoutMs * 3);

    // Closing the master hangs up the slave, so the read returns at once; that must count as a
    // failure and not be retried until the byte timeout is over.
    pty.master.reset();
    start = Clock::now();
    EXPECT_FALSE(line->ReadByte(byte));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(),
              static_cast<long>(kTavroByteTimeoutMs));
}

// One device, one user: a second open, in this process or another, is
// refused as Windows refuses a second open of a COM port.
TEST(PosixSerialLine, ASecondOpenOfTheDeviceIsRefused)
{
    PtyPair pty;
    TavroLineName name;
    std::string why;
    ASSERT_TRUE(ParseTavroLineName(pty.path, name, why)) << why;
    TavroOpenFailure reason = TavroOpenFailure::None;
    std::unique_ptr<ITavroLine> first = OpenTavroLine(name, 9600, reason, why);
    ASSERT_TRUE(first) << why;

    EXPECT_FALSE(OpenTavroLine(name, 9600, reason, why));
    // The reason separates a line that could not be opened from other failures, while the text
    // says who holds it.
    EXPECT_EQ(reason, TavroOpenFailure::NotOpened);
    EXPECT_NE(why.find("already open in this program"), std::string::npos) << why;

    // Another program's lock on the device: what flock tells another
    // process, an open file description of our own shows here.
    EXPECT_FALSE(TavroPosixSerialLine::Open(pty.path, why));
    // Calling Open directly passes by the check for lines open in this program, so the lock on the
    // device is what refuses here, and the text differs accordingly.
    EXPECT_NE(why.find("in use by another program"), std::string::npos) << why;

    ASSERT_TRUE(first->Close());
    first.reset();
    // Opening again succeeds only if both the program's own note of the line and the lock on the
    // device went with the first line.
    EXPECT_TRUE(OpenTavroLine(name, 9600, reason, why)) << why;
}

} // namespace

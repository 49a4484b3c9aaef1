// The Win32 port on a real serial device: a pty that win32port_pty.py links
// into the Wine prefix and answers as a small register. Without it (a plain
// run of driver_test) these cases are skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "DriverFixture.h"
#include "TavroWin32Line.h"

namespace {

// Opens through the Win32 back end and keeps sight of the line it gave, so
// a case can read the device's settings back.
class KeepingPort final : public ITavroPort {
public:
    std::unique_ptr<ITavroLine> Open(std::uint8_t portNumber, std::uint32_t baudRate,
                                     TavroOpenFailure& reason) override
    {
        std::unique_ptr<ITavroLine> line = inner_->Open(portNumber, baudRate, reason);
        last = static_cast<TavroWin32Line*>(line.get());
        return line;
    }

    TavroWin32Line* last = nullptr;

private:
    std::unique_ptr<ITavroPort> inner_ = CreateTavroWin32Port();
};

class DriverWin32PortPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* n = std::getenv("DRIVER_TEST_COM");
        if (!n) GTEST_SKIP() << "run through win32port_pty.py";
        number = static_cast<std::uint8_t>(std::atoi(n));
        ASSERT_EQ(drOk, driver.OpenPort(number, 19200));
    }

    DCB State() const
    {
        DCB dcb = {};
        dcb.DCBlength = sizeof dcb;
        EXPECT_TRUE(GetCommState(port.last->Handle(), &dcb));
        return dcb;
    }

    std::uint8_t number = 0;
    KeepingPort port;
    TTavroDriver driver{port, TavroSystemClock(), TavroSystemLogFile()};
};

} // namespace

// The Win32 back end: ports that do not exist, by the plain name (below 10;
// the end-to-end harness never links COM9) and through the device namespace
// (10 and up).
TEST(DriverWin32Port, MissingPortFailsToOpenAndStaysClosed)
{
    for (std::uint8_t number : {0, 9, 249}) {
        SCOPED_TRACE(int(number));
        TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
        EXPECT_EQ(drPortOpenFailed, driver.OpenPort(number, 9600));
        EXPECT_FALSE(driver.IsPortOpen());
        EXPECT_EQ(drPortNotOpen, driver.Feed());
        EXPECT_EQ(drPortNotOpen, driver.ClosePort());
    }
}

TEST_F(DriverWin32PortPty, LineSettingsAndTimeouts)
{
    DCB dcb = State();
    EXPECT_EQ(19200u, dcb.BaudRate);
    EXPECT_EQ(8, dcb.ByteSize);
    EXPECT_EQ(NOPARITY, dcb.Parity);
    EXPECT_EQ(ONESTOPBIT, dcb.StopBits);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fOutxDsrFlow);
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);

    COMMTIMEOUTS timeouts = {};
    ASSERT_TRUE(GetCommTimeouts(port.last->Handle(), &timeouts));
    EXPECT_EQ(0u, timeouts.ReadIntervalTimeout);
    EXPECT_EQ(0u, timeouts.ReadTotalTimeoutMultiplier);
    EXPECT_EQ(3000u, timeouts.ReadTotalTimeoutConstant);
    EXPECT_EQ(0u, timeouts.WriteTotalTimeoutMultiplier);
    EXPECT_EQ(3000u, timeouts.WriteTotalTimeoutConstant);

    EXPECT_EQ(drOk, driver.SetupPort(9600));
    EXPECT_EQ(9600u, State().BaudRate);
}

TEST_F(DriverWin32PortPty, RequestReachesTheLineByteForByte)
{
    ASSERT_EQ(drOk, driver.Feed());
    // the register answered with what it received
    EXPECT_EQ((std::vector<std::uint8_t>{0x10, 0x02, 0x0F, 0x0E, 0xE3, 0x10, 0x03}),
              driver.AnswerData());
    ASSERT_EQ(drOk, driver.Feed()); // sequence 16, stuffed
    EXPECT_EQ((std::vector<std::uint8_t>{0x10, 0x02, 0x10, 0x10, 0x0E, 0xE2, 0x10, 0x03}),
              driver.AnswerData());
}

TEST_F(DriverWin32PortPty, PurgeDropsStrayBytesBeforeTheNextRequest)
{
    ASSERT_EQ(drOk, driver.OpenDrawer()); // followed by three stray bytes
    Sleep(200);                           // let them arrive
    EXPECT_EQ(drOk, driver.Feed());
}

TEST_F(DriverWin32PortPty, SilenceEndsAfterTheByteTimeout)
{
    const DWORD start = GetTickCount();
    EXPECT_EQ(drNoAnswer, driver.PrintVersion());
    // the read waited for its time-out instead of returning at once
    EXPECT_GE(GetTickCount() - start, 2500u);
    EXPECT_EQ(drOk, driver.Feed());
}

TEST_F(DriverWin32PortPty, LineSpeedSwitchReconfiguresThePort)
{
    ASSERT_EQ(drOk, driver.SetBaudRate(38400));
    EXPECT_EQ(38400u, State().BaudRate);
    EXPECT_EQ(drOk, driver.Feed());
}

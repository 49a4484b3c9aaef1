// The clock and the log file a driver is handed: its lines are headed and
// timed by that clock alone, go to that file alone, and the switch is read
// from that file when the driver is made and at each open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DriverFixture.h"

namespace {

// A clock that stands still, except that each reading of its steady time
// moves it on by `step`.
class FixedClock final : public ITavroClock {
public:
    TavroClockStamp Now() const override { return {2005, 8, 15, 14, 3, 7, 45, 1234, 5678}; }
    std::string Program() const override { return "C:\\POS\\pos 1.exe"; }
    std::uint64_t Milliseconds() const override { return steady += step; }

    mutable std::uint64_t steady = 5000;
    std::uint64_t step = 0;
};

class RecordingLogFile final : public ITavroLogFile {
public:
    TavroLogSettings ReadSettings() const override
    {
        ++reads;
        return settings;
    }
    void Append(const std::string& folder, std::uint32_t maxBytes, const std::string& line,
                const StartLine& startLine) noexcept override
    {
        if (lines.empty() && startLine) lines.push_back(startLine());
        lines.push_back(line);
        folders.push_back(folder);
        sizes.push_back(maxBytes);
    }

    TavroLogSettings settings{true, "D:\\Till\\Log", 16 * 1024, "HKCU"};
    mutable int reads = 0;
    std::vector<std::string> lines;
    std::vector<std::string> folders;
    std::vector<std::uint32_t> sizes;
};

class HandedInEnds : public ::testing::Test {
protected:
    FixedClock clock;
    RecordingLogFile file;
    ScriptedPort port;
};

} // namespace

TEST_F(HandedInEnds, LinesCarryTheClocksTimeAndGoToTheFile)
{
    clock.step = 35;
    TTavroDriver driver(port, clock, file);
    ASSERT_EQ(drOk, driver.OpenPort(3, 9600));
    port.QueueReply(ScriptedPort::Answer());
    ASSERT_EQ(drOk, driver.Feed());

    const std::string head = "2005-08-15 14:03:07.045 pid=1234 tid=5678 ";
    ASSERT_EQ(4u, file.lines.size());
    // The first line to a file says who writes it, with the clock's program.
    EXPECT_EQ(0u, file.lines[0].rfind(head + "COM- 0 start bits=", 0)) << file.lines[0];
    EXPECT_NE(std::string::npos, file.lines[0].find(" program=\"C:\\\\POS\\\\pos 1.exe\""))
        << file.lines[0];
    EXPECT_EQ(head + "COM3 9600 port COM3 serial 9600", file.lines[1]);
    EXPECT_EQ(head + "COM3 9600 OpenPort result=drOk", file.lines[2]);
    // ms: two readings of the clock's steady time, one step apart.
    EXPECT_EQ(head + "COM3 9600 exchange cmd=0E name=Feed seq=0F data= "
                     "answer=0610020F0E000000E31003 result=drOk status=0x00 byte=0x00 "
                     "extra=0x00 ms=35",
              file.lines[3]);
    for (std::size_t i = 0; i < file.folders.size(); ++i) {
        EXPECT_EQ("D:\\Till\\Log", file.folders[i]);
        EXPECT_EQ(16u * 1024u, file.sizes[i]);
    }
}

TEST_F(HandedInEnds, TheSwitchIsTheFilesAndIsReadAgainAtEachOpen)
{
    file.settings = {};
    TTavroDriver driver(port, clock, file);
    EXPECT_EQ(1, file.reads);
    EXPECT_FALSE(driver.IsLogOn());
    ASSERT_EQ(drOk, driver.OpenPort(3, 9600));
    EXPECT_EQ(2, file.reads);
    port.QueueReply(ScriptedPort::Answer());
    ASSERT_EQ(drOk, driver.Feed());
    driver.LogEvent("call=Close");
    EXPECT_TRUE(file.lines.empty());

    // A technician switches the log on while the till runs: the next open
    // takes it up.
    ASSERT_EQ(drOk, driver.ClosePort());
    file.settings = {true, "D:\\Till\\Log", 16 * 1024, "VUDADAZA_LOG"};
    ASSERT_EQ(drOk, driver.OpenPort(4, 19200));
    EXPECT_EQ(3, file.reads);
    EXPECT_TRUE(driver.IsLogOn());
    driver.LogEvent("call=Close");
    ASSERT_FALSE(file.lines.empty());
    EXPECT_EQ("2005-08-15 14:03:07.045 pid=1234 tid=5678 COM4 19200 call=Close", file.lines.back());
}

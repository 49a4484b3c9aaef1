/*
 * Runs the simulator's serving loop without a serial line, and checks how the command line and the
 * environment set up the register it serves. ScriptedLine hands the loop prepared bytes and keeps
 * what comes back; the fixture joins it to a register, a fault set, a frame log file and a stop
 * flag. That one flag is shared: the script's end or the quit command sets it, and the loop
 * returns. The frame log is read only after Serve has flushed it. The PrepareRegister tests need
 * no loop and look at the register, its faults and the refusal text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "frame.h"
#include "options.h"
#include "serving.h"

namespace tavro_sim {
namespace {

// A line end played from a script: each read hands out the next piece, an
// empty piece is a quiet wait, and once the script is out the line asks the
// loop to stop (or fails, when told to). Everything written is kept.
class ScriptedLine : public LineEnd {
public:
    // Holds the caller's stop flag by reference; it has to be the flag ServeLine watches, or the
    // end of the script would not end the loop.
    ScriptedLine(std::vector<Bytes> pieces, std::atomic<bool>& stop, bool failAtEnd = false)
        : pieces(std::move(pieces)), stop(stop), failAtEnd(failAtEnd)
    {}

    long Read(std::uint8_t* into, std::size_t size, int waitMs) override
    {
        if (next >= pieces.size()) {
            // A failure leaves stop alone, so the loop has to end because of the -1 and not
            // because it was asked to.
            if (failAtEnd) return -1;
            stop = true;
            return 0;
        }
        const Bytes& piece = pieces[next++];
        if (piece.empty()) {
            // Really waits, as a silent line would, so that time passes for a frame left half-way.
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            return 0;
        }
        // A piece goes out whole and must fit the caller's buffer; longer input has to be split in
        // the script.
        EXPECT_LE(piece.size(), size);
        std::copy(piece.begin(), piece.end(), into);
        return static_cast<long>(piece.size());
    }
    bool Write(const std::uint8_t* bytes, std::size_t size) override
    {
        written.insert(written.end(), bytes, bytes + size);
        return true;
    }
    void Drain() override { ++drains; }
    bool SetSpeed(std::uint32_t baud) override
    {
        speeds.push_back(baud);
        speed = baud;
        return true;
    }
    std::uint32_t Speed() const override { return speed; }

    Bytes written;
    std::vector<std::uint32_t> speeds;
    int drains = 0;

private:
    std::vector<Bytes> pieces;
    std::size_t next = 0;
    std::atomic<bool>& stop;
    bool failAtEnd;
    std::uint32_t speed = 9600;
};

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class ServingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        framesPath = ::testing::TempDir() + "serving_test_frames_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        std::remove(framesPath.c_str());
        ASSERT_TRUE(frameLog.Open(framesPath));
    }
    void TearDown() override { std::remove(framesPath.c_str()); }

    bool Serve(ScriptedLine& line, std::string& why)
    {
        bool ok = ServeLine(line, shared, frameLog, ServeSettings{}, stop, why);
        frameLog.Write(""); // flushes; an empty line marks the end
        return ok;
    }

    std::string framesPath;
    FrameLog frameLog;
    Tape tape;
    // The order of these members counts: the register is built from the tape, and `shared` is
    // built from the register and the faults, so each must exist before it is used.
    Register reg{RegisterSettings{}, tape};
    FaultSet faults;
    SharedRegister shared{reg, faults, {}, {}, {}};
    std::atomic<bool> stop{false};
};

TEST_F(ServingTest, AnswersARequestThatArrivesInPiecesAndSwitchesTheSpeedAfterTheAnswer)
{
    Bytes status = RequestFrame(0x0F, 0x00, {});
    Bytes speed = RequestFrame(0x10, 0x26, {0x01}); // 19200 baud
    // The status frame is cut after 3 bytes, so the loop has to keep the first piece until the
    // second completes it.
    ScriptedLine line(
        {Bytes(status.begin(), status.begin() + 3), Bytes(status.begin() + 3, status.end()), speed},
        stop);
    std::string why;
    ASSERT_TRUE(Serve(line, why)) << why;

    // Each request got its ACK and an answer frame of its own sequence.
    ASSERT_GE(line.written.size(), 2u);
    EXPECT_EQ(line.written[0], kAck);
    std::size_t answers = 0;
    // Counts DLE STX pairs, the start of an answer frame; `i + 1 < size` keeps the look ahead
    // inside the buffer.
    for (std::size_t i = 0; i + 1 < line.written.size(); ++i)
        answers += line.written[i] == kDle && line.written[i + 1] == kStx;
    EXPECT_EQ(answers, 2u);
    EXPECT_EQ(line.speeds, std::vector<std::uint32_t>{19200});
    EXPECT_EQ(line.drains, 1); // the answer left before the switch

    std::vector<std::string> record = Lines(framesPath);
    ASSERT_GE(record.size(), 2u);
    EXPECT_NE(record[0].find("cmd=00 name=GetStatus"), std::string::npos) << record[0];
    EXPECT_NE(record[0].find("valid=1"), std::string::npos) << record[0];
    // The record gives the speed the request came at.
    EXPECT_NE(record[1].find("cmd=26"), std::string::npos) << record[1];
    EXPECT_NE(record[1].find("baud=9600"), std::string::npos) << record[1];
}

TEST_F(ServingTest, RecordsAHalfFrameOnceTheLineHasBeenQuiet)
{
    Bytes status = RequestFrame(0x0F, 0x00, {});
    // Half a frame, then quiet reads of 100 ms each: well past the 500 ms
    // after which a frame left half-way counts as damaged.
    std::vector<Bytes> pieces{Bytes(status.begin(), status.begin() + 4)};
    // Eight empty pieces at 100 ms make 800 ms, 300 more than needed, and only then does the
    // script end and stop the loop.
    for (int i = 0; i < 8; ++i) pieces.emplace_back();
    ScriptedLine line(pieces, stop);
    std::string why;
    ASSERT_TRUE(Serve(line, why)) << why;
    std::vector<std::string> record = Lines(framesPath);
    ASSERT_GE(record.size(), 1u);
    EXPECT_NE(record[0].find("valid=0"), std::string::npos) << record[0];
    EXPECT_TRUE(line.written.empty()); // nothing answers a frame cut short
}

TEST_F(ServingTest, StopsWithAReasonWhenTheLineFails)
{
    ScriptedLine line({RequestFrame(0x0F, 0x00, {})}, stop, true);
    std::string why;
    EXPECT_FALSE(Serve(line, why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(line.written.empty()); // the request before the failure was answered
}

TEST_F(ServingTest, ControlCommandsChangeTheSharedRegisterAndQuitStopsTheLoop)
{
    // The handler is called directly, with no socket between. The change is read back through
    // `reg`, so a handler working on a copy would be noticed.
    ControlHandler handler = MakeControlHandler(shared, stop);
    EXPECT_EQ(handler("set paper=out"), "ok");
    EXPECT_TRUE(reg.State().paperOut);
    EXPECT_EQ(handler("bogus").rfind("error:", 0), 0u);
    EXPECT_FALSE(stop);
    EXPECT_EQ(handler("quit"), "ok");
    EXPECT_TRUE(stop);
}

TEST(PrepareRegister, TakesTheClockCashAndFaultsOfTheCommandLine)
{
    Tape tape;
    Register reg(RegisterSettings{}, tape);
    FaultSet faults;
    Options o;
    o.cash = 5000;
    o.date = "01.02.2030";
    o.faults = {"nak cmd=0x09"};
    std::string why;
    ASSERT_TRUE(PrepareRegister(o, reg, faults, why)) << why;
    EXPECT_EQ(reg.State().cash, 5000);
    std::tm now = reg.Now();
    EXPECT_EQ((now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday, 20300201);
    EXPECT_TRUE(faults.Take(0x09));

    for (const char* bad : {"31.13.2030", "31.02.2030", "1.2.1999", "01.02.2030x"}) {
        Options wrong;
        wrong.date = bad;
        EXPECT_FALSE(PrepareRegister(wrong, reg, faults, why)) << bad;
        EXPECT_NE(why.find("--date"), std::string::npos) << bad;
    }
}

// The date as one number: tm_year counts from 1900 and tm_mon from 0, so 31.12.2049 is (149 +
// 1900) * 10000 + (11 + 1) * 100 + 31 = 20491231.
int DayOf(const std::tm& t)
{
    return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

void SetClockVariable(const char* value)
{
#ifdef _WIN32
    // Here an empty value removes the variable, so null and "" come to the same; in the other
    // branch "" leaves it set but empty.
    _putenv_s("TAVRO_SIM_CLOCK", value ? value : "");
#else
    if (value)
        setenv("TAVRO_SIM_CLOCK", value, 1);
    else
        unsetenv("TAVRO_SIM_CLOCK");
#endif
}

// The start clock a test run hands every simulator: the environment's value
// where the command line names none, in every form the control channel takes.
TEST(PrepareRegister, TakesTheStartClockFromTheEnvironmentUnlessTheCommandLineGivesOne)
{
    struct Case {
        const char* environment;
        std::vector<const char*> arguments;
        int day; // yyyymmdd of the clock reached, 0: refused, -1: the host's clock
        // Must occur in the refusal text, so that it names the source of the bad value; null in
        // the rows that succeed, where it is not read.
        const char* refusalNames;
    } cases[] = {
        {"31.12.2049 23:58:00", {}, 20491231, nullptr},
        {"2048-02-29T12:00:00", {}, 20480229, nullptr},
        {"01.01.2051", {}, 20510101, nullptr},
        {"now", {}, -1, nullptr},
        {"", {}, -1, nullptr},
        {"31.12.2049 23:58:00", {"--date", "01.02.2030"}, 20300201, nullptr},
        {"31.12.2049 23:58:00", {"--clock", "15.06.2041 10:00:00"}, 20410615, nullptr},
        {"30.02.2048 12:00:00", {}, 0, "TAVRO_SIM_CLOCK"},
        {"tomorrow", {}, 0, "TAVRO_SIM_CLOCK"},
        {nullptr, {"--clock", "2048-13-01T00:00:00"}, 0, "--clock"},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.environment ? c.environment : "(unset)");
        SetClockVariable(c.environment);
        std::vector<char*> argv{const_cast<char*>("tavro-sim")};
        for (const char* a : c.arguments) argv.push_back(const_cast<char*>(a));
        Options o;
        std::string why;
        // Parsing succeeds even for the bad --clock value; PrepareRegister is what refuses it.
        ASSERT_TRUE(ParseOptions(static_cast<int>(argv.size()), argv.data(), o, why))
            << label << why;
        // Comes after the parsing, so that a date or clock from the command line is already there
        // and wins over the environment.
        ClockFromEnvironment(o);
        Tape tape;
        Register reg(RegisterSettings{}, tape);
        FaultSet faults;
        const bool prepared = PrepareRegister(o, reg, faults, why);
        if (c.day == 0) {
            EXPECT_FALSE(prepared) << label;
            EXPECT_NE(why.find(c.refusalNames), std::string::npos) << label << ": " << why;
            continue;
        }
        ASSERT_TRUE(prepared) << label << ": " << why;
        // The host's clock moves on during the test, so up to 60 seconds of difference pass.
        if (c.day < 0)
            EXPECT_LE(std::llabs(reg.NowSeconds() - static_cast<long long>(std::time(nullptr))), 60)
                << label;
        else
            EXPECT_EQ(DayOf(reg.Now()), c.day) << label;
    }
    // The variable belongs to the whole process; later tests must not find it.
    SetClockVariable(nullptr);
}

} // namespace
} // namespace tavro_sim

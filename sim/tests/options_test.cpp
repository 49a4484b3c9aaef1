/*
 * Checks the two text interfaces of the simulator: the command line, parsed into Options, and the
 * control commands, run against a live Register and FaultSet. Refusals are tested along with
 * successes, and each bad command line must also give a reason. Within a test the state carries
 * over from one step to the next, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include "control_commands.h"
#include "options.h"

namespace tavro_sim {
namespace {

// args is taken by value because argv points into its strings, which must outlive the call. The
// program name goes in first, as in a real argv.
bool Parse(std::vector<std::string> args, Options& o, std::string& why)
{
    args.insert(args.begin(), "tavro-sim");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), o, why);
}

TEST(Options, ReadsTheCommandLine)
{
    Options o;
    std::string why;
    ASSERT_TRUE(
        Parse({"--link", "/p/com5", "--tape=/t", "--quiet", "--firmware", "level2", "--pace",
               "9600", "--fault", "nak cmd=0x09", "--rep-pass", "0x34", "--baud", "19200"},
              o, why))
        << why;
    EXPECT_EQ(o.link, "/p/com5");
    EXPECT_EQ(o.tape, "/t");
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.reg.firmware, "ЖК-01");
    EXPECT_EQ(o.pace, 9600u);
    EXPECT_EQ(o.faults.size(), 1u);
    EXPECT_EQ(o.reg.repPassword, 0x34);
    EXPECT_EQ(o.baud, 19200u);
    // Parses into the same Options, so "none" has to clear the firmware set above.
    ASSERT_TRUE(Parse({"--firmware", "none"}, o, why));
    EXPECT_EQ(o.reg.firmware, "");
}

TEST(Options, RefusesBadCommandLinesWithAReason)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--link"},
        {"--pace", "0"},
        {"--baud", "14400"},
        {"--fault", "nope"},
        {"--rep-pass", "256"},
        {"--firmware", "ЖМ-0001"},
        {"--report-ms", "-1"},
        {"--cash", "abc"},
        {"--serial", "12345678901"},
    };
    for (const auto& args : bad) {
        // Fresh for each case, so a reason left by the previous one cannot pass for this one's.
        Options o;
        std::string why;
        EXPECT_FALSE(Parse(args, o, why)) << args[0];
        EXPECT_FALSE(why.empty()) << args[0];
    }
}

TEST(Options, HelpNamesEveryOption)
{
    std::string help = HelpText();
    for (const char* name :
         {"--link", "--force-link", "--tape", "--frames", "--control", "--quiet", "--firmware",
          "--pace", "--fault", "--baud", "--report-ms", "--fiscal", "--rep-pass", "--prog-pass"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

TEST(ControlCommands, ArmFaultsAndChangeTheRegister)
{
    Tape tape;
    Register reg(RegisterSettings{}, tape);
    FaultSet faults;
    bool quit = false;
    // rfind with position 0 tests the prefix only, so the rest of the reply may change freely.
    EXPECT_EQ(
        RunControlCommand("fault error=17 cmd=0x09 count=1", reg, faults, quit).rfind("ok", 0), 0u);
    // Proves that the command reached the FaultSet: a fault for 0x09 is there to be taken.
    EXPECT_TRUE(faults.Take(0x09));
    EXPECT_EQ(RunControlCommand("fault", reg, faults, quit).rfind("error", 0), 0u);
    EXPECT_EQ(RunControlCommand("set paper=out", reg, faults, quit), "ok");
    EXPECT_TRUE(reg.State().paperOut);
    EXPECT_EQ(RunControlCommand("set cash=-1", reg, faults, quit).rfind("error", 0), 0u);
    EXPECT_EQ(RunControlCommand("set colour=red", reg, faults, quit).rfind("error", 0), 0u);
    // The paper set earlier must still be out after the refused commands in between.
    EXPECT_NE(RunControlCommand("state", reg, faults, quit).find("paper=out"), std::string::npos);
    EXPECT_EQ(RunControlCommand("frobnicate", reg, faults, quit).rfind("error", 0), 0u);
    // No command so far, refused or not, may have asked to quit.
    EXPECT_FALSE(quit);
    RunControlCommand("quit", reg, faults, quit);
    EXPECT_TRUE(quit);
}

} // namespace
} // namespace tavro_sim

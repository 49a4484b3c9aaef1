/*
 * Checks how a command line becomes options and how one-line control commands act on a running
 * register. Parse turns a list of strings into an argv and hands it to ParseOptions, which fills
 * an Options or gives a reason in why. The option naming the line is picked at compile time, so
 * the same tests run on both systems. The control test keeps one register, fault set and quit flag
 * through all its commands, so its later checks depend on the earlier ones.
 */
#include <gtest/gtest.h>

#include "control_commands.h"
#include "options.h"

namespace tavro_sim {
namespace {

// The line options are the one part of the command line that differs
// between the systems: a link to the pty on Linux, a COM port on Windows.
#ifdef _WIN32
const std::vector<std::string> kLineOption = {"--port", "5"};
// Names alone, for the help test; kLineOption above is a name with its value, ready to be parsed.
const char* const kLineOptions[] = {"--port"};
#else
const std::vector<std::string> kLineOption = {"--link", "/p/com5"};
const char* const kLineOptions[] = {"--link", "--force-link"};
#endif

// The strings are taken by value because argv points into them and needs writable characters; they
// live until ParseOptions returns.
bool Parse(std::vector<std::string> args, Options& o, std::string& why)
{
    // The program name must go in before any pointer is collected, since inserting moves the
    // strings and would leave earlier pointers dangling.
    args.insert(args.begin(), "tavro-sim");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), o, why);
}

TEST(Options, ReadsTheCommandLine)
{
    Options o;
    std::string why;
    std::vector<std::string> args = kLineOption;
    // Both spellings are covered: --tape=/t carries its value after an equals sign, the others
    // take it from the next argument.
    for (const char* a : {"--tape=/t", "--quiet", "--firmware", "level2", "--pace", "9600",
                          "--fault", "nak cmd=0x09", "--rep-pass", "0x34", "--baud", "19200",
                          "--tcp", "4001", "--state", "/s/state.txt", "--fiscal-memory", "30"})
        args.push_back(a);
    ASSERT_TRUE(Parse(args, o, why)) << why;
#ifdef _WIN32
    EXPECT_EQ(o.port, 5);
#else
    EXPECT_EQ(o.link, "/p/com5");
#endif
    EXPECT_EQ(o.tape, "/t");
    EXPECT_TRUE(o.quiet);
    // The word level2 is stored as a firmware name, not as it was typed.
    EXPECT_EQ(o.reg.firmware, "ЖК-01");
    EXPECT_EQ(o.pace, 9600u);
    EXPECT_EQ(o.faults.size(), 1u);
    EXPECT_EQ(o.reg.repPassword, 0x34);
    EXPECT_EQ(o.baud, 19200u);
    EXPECT_EQ(o.tcp, "4001");
    EXPECT_EQ(o.state, "/s/state.txt");
    EXPECT_EQ(o.reg.fiscalMemory, 30);
    // The same Options goes in again, so this shows that none replaces the firmware set before. It
    // also shows that the line option may be left out.
    ASSERT_TRUE(Parse({"--firmware", "none"}, o, why));
    EXPECT_EQ(o.reg.firmware, "");
}

TEST(Options, RefusesBadCommandLinesWithAReason)
{
    // Each row is a whole command line with a single flaw. Numbers sit just outside their range
    // where there is one, such as 256 for a password of 8 bits.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {kLineOption[0]},
#ifdef _WIN32
        {"--port", "0"},
        {"--port", "256"},
        {"--link", "/p/com5"},
#else
        {"--port", "5"},
#endif
        {"--pace", "0"},
        {"--baud", "14400"},
        {"--fault", "nope"},
        {"--rep-pass", "256"},
        {"--firmware", "ЖМ-0001"},
        {"--report-ms", "-1"},
        {"--cash", "abc"},
        {"--serial", "12345678901"},
        {"--tcp", "70000"},
        {"--tcp"},
        {"--state"},
        {"--state="},
        {"--fiscal-memory", "0"},
        {"--fiscal-memory", "x"},
    };
    for (const auto& args : bad) {
        // Both are fresh for each row, so a reason left by an earlier row cannot satisfy the
        // check.
        Options o;
        std::string why;
        EXPECT_FALSE(Parse(args, o, why)) << args[0];
        EXPECT_FALSE(why.empty()) << args[0];
    }
}

TEST(Options, HelpNamesEveryOption)
{
    std::string help = HelpText();
    for (const char* name : kLineOptions) EXPECT_NE(help.find(name), std::string::npos) << name;
    for (const char* name : {"--tape", "--frames", "--control", "--quiet", "--firmware", "--pace",
                             "--fault", "--baud", "--report-ms", "--fiscal", "--rep-pass",
                             "--prog-pass", "--tcp", "--state", "--fiscal-memory"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

TEST(ControlCommands, ArmFaultsAndChangeTheRegister)
{
    Tape tape;
    Register reg(RegisterSettings{}, tape);
    FaultSet faults;
    bool quit = false;
    // rfind with position 0 matches only at the start, so a result of 0 means the reply begins
    // with ok, whatever follows it.
    EXPECT_EQ(
        RunControlCommand("fault error=17 cmd=0x09 count=1", reg, faults, quit).rfind("ok", 0), 0u);
    EXPECT_TRUE(faults.Take(0x09));
    EXPECT_EQ(RunControlCommand("fault", reg, faults, quit).rfind("error", 0), 0u);
    EXPECT_EQ(RunControlCommand("set paper=out", reg, faults, quit), "ok");
    EXPECT_TRUE(reg.State().paperOut);
    EXPECT_EQ(RunControlCommand("set cash=-1", reg, faults, quit).rfind("error", 0), 0u);
    EXPECT_EQ(RunControlCommand("set colour=red", reg, faults, quit).rfind("error", 0), 0u);
    // Still out of paper: the two refused set commands in between did not undo the accepted one.
    EXPECT_NE(RunControlCommand("state", reg, faults, quit).find("paper=out"), std::string::npos);
    EXPECT_EQ(RunControlCommand("frobnicate", reg, faults, quit).rfind("error", 0), 0u);
    EXPECT_FALSE(quit);
    RunControlCommand("quit", reg, faults, quit);
    EXPECT_TRUE(quit);
}

} // namespace
} // namespace tavro_sim

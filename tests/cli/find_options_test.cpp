// The arguments of "tavro-cli find" and the --trace flag, checked before any
// port is touched.
#include "FindOptions.h"
#include "SupportCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TavroFind::ParseFindOptions;

// Checks how the words after "find" turn into a port range and a list of speeds, and how support
// commands and the trace flag are picked out of a command line. ParseFindOptions gives either
// options or an error text, so options is asserted before it is read. Each of its two flags
// replaces only its own default.
TEST(FindOptions, DefaultsAreTheFirstSixteenPortsAtTheRegistersSpeeds)
{
    const auto parse = ParseFindOptions({});
    ASSERT_TRUE(parse.options) << parse.error;
    EXPECT_EQ(1, parse.options->firstPort);
    EXPECT_EQ(16, parse.options->lastPort);
    EXPECT_EQ((std::vector<std::uint32_t>{9600, 19200, 38400}), parse.options->bauds);
}

TEST(FindOptions, RangesAndSpeedLists)
{
    struct Case {
        std::vector<std::string> args;
        int first, last;
        std::vector<std::uint32_t> bauds;
    } cases[] = {
        {{"--ports", "3-6"}, 3, 6, {9600, 19200, 38400}},
        {{"--ports", "7"}, 7, 7, {9600, 19200, 38400}},
        {{"--ports", "1-255", "--baud", "38400"}, 1, 255, {38400}},
        {{"--baud", "19200,9600,19200"}, 1, 16, {19200, 9600}}, // a repeat is tried once
    };
    for (const Case& c : cases) {
        const auto parse = ParseFindOptions(c.args);
        ASSERT_TRUE(parse.options) << c.args[1] << ": " << parse.error;
        EXPECT_EQ(c.first, parse.options->firstPort) << c.args[1];
        EXPECT_EQ(c.last, parse.options->lastPort) << c.args[1];
        // Vector equality also checks order: "19200,9600,19200" must keep the typed order and drop
        // the later repeat, giving 19200 then 9600.
        EXPECT_EQ(c.bauds, parse.options->bauds) << c.args[1];
    }
}

TEST(FindOptions, BadArgumentsAreRefusedWithTheirName)
{
    struct Case {
        std::vector<std::string> args;
        const char* inError;
    } cases[] = {
        {{"--ports", "6-3"}, "--ports '6-3'"},     {{"--ports", "0-3"}, "--ports '0-3'"},
        {{"--ports", "1-256"}, "--ports '1-256'"}, {{"--ports", "-"}, "--ports '-'"},
        {{"--ports"}, "--ports needs a value"},    {{"--baud", "4800"}, "--baud '4800'"},
        {{"--baud", "9600,"}, "--baud '9600,'"},   {{"--baud", ""}, "--baud ''"},
        {{"COM3"}, "unknown argument 'COM3'"},
    };
    // Ports must lie in 1..255 and not run backwards, and 4800 is not among the speeds taken. An
    // empty list item, as after the comma in "9600,", is refused, not skipped.
    for (const Case& c : cases) {
        const auto parse = ParseFindOptions(c.args);
        // Labelled with inError because some rows hold a single word and have no args[1].
        EXPECT_FALSE(parse.options) << c.inError;
        EXPECT_NE(std::string::npos, parse.error.find(c.inError)) << parse.error;
    }
}

TEST(SupportCommands, TraceIsTakenFromAnywhereAndTheRestStays)
{
    std::vector<std::string> args = {"--port", "3", "--trace", "feed", "--trace"};
    EXPECT_TRUE(TavroCli::TakeTraceFlag(args));
    EXPECT_EQ((std::vector<std::string>{"--port", "3", "feed"}), args);
    // The first call edited args in place and removed both flags, so a second call finds none.
    EXPECT_FALSE(TavroCli::TakeTraceFlag(args));
    EXPECT_TRUE(TavroCli::IsSupportCommand({"find", "--ports", "1-2"}));
    EXPECT_TRUE(TavroCli::IsSupportCommand({"log", "status"}));
    // The first word decides: "log" after a port option does not make this a support command.
    EXPECT_FALSE(TavroCli::IsSupportCommand({"--port", "3", "log"}));
    EXPECT_FALSE(TavroCli::IsSupportCommand({}));
}

} // namespace

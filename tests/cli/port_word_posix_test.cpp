// What --port takes natively: a number as on Windows (refused in the same
// words), a device path or an address, checked before anything is opened.
#include "CliArguments.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PortWord, ANumberADevicePathOrAnAddress)
{
    const struct {
        const char* word;
        int port;          // 0 for a named line
        const char* name;  // the line as named
        const char* error; // a piece of the usage error, or nullptr
    } cases[] = {
        {"7", 7, "", nullptr},
        {"0x10", 16, "", nullptr},
        {"/dev/ttyUSB0", 0, "/dev/ttyUSB0", nullptr},
        {"127.0.0.1:4001", 0, "127.0.0.1:4001", nullptr},
        {"[::1]:4001", 0, "[::1]:4001", nullptr},
        {"x1", 0, "", "--port 'x1' is not a number"},
        {"256", 0, "", "--port '256' is out of range 1..255"},
        {"0", 0, "", "--port '0' is out of range 1..255"},
        {"ttyUSB0", 0, "", "is not a number"},
        {"till:0", 0, "", "--port 'till:0' is not a device path or HOST:PORT: "},
        {"/dev/tty\x01", 0, "", "is not a device path or HOST:PORT: "},
    };
    for (const auto& c : cases) {
        const auto parsed = TavroCli::ParseArguments({"--port", c.word, "feed"});
        if (c.error) {
            EXPECT_FALSE(parsed.invocation) << c.word;
            EXPECT_NE(parsed.error.find(c.error), std::string::npos)
                << c.word << ": " << parsed.error;
            continue;
        }
        ASSERT_TRUE(parsed.invocation) << c.word << ": " << parsed.error;
        EXPECT_EQ(parsed.invocation->port, c.port) << c.word;
        EXPECT_EQ(parsed.invocation->portName, c.name) << c.word;
    }
}

} // namespace

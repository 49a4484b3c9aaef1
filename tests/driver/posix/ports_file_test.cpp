// Port names and the ports file that maps the Windows programs' numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "TavroPosixPort.h"

namespace {

// Checks how a text becomes a line name and how a port number becomes one through a list of ports
// files. ParseTavroLineName sorts a text into a device path or a network address, or refuses it
// with a reason; LookUpTavroPortsFiles goes through the files in order and answers mapped,
// malformed or not mapped. Results are compared in printed form, a network name through
// FormatTavroPortAddress and a device by its path. The fixture writes the files and removes them
// after each test.
TEST(PortName, IsADevicePathOrANetworkAddress)
{
    const struct {
        const char* text;
        bool ok;
        bool network;
        const char* what; // the device, the address as formatted, or a piece of the reason
    } cases[] = {
        {"/dev/ttyUSB0", true, false, "/dev/ttyUSB0"},
        {"  /dev/ttyS0  ", true, false, "/dev/ttyS0"},
        {"192.168.1.50:4001", true, true, "192.168.1.50:4001"},
        {"[::1]:4001", true, true, "[::1]:4001"},
        {"till-7.shop:4001", true, true, "till-7.shop:4001"},
        {"", false, false, "empty"},
        {"ttyUSB0", false, false, "neither a device path nor HOST:PORT"},
        {"192.168.1.50", false, false, "neither a device path nor HOST:PORT"},
        {"/dev/tty\x01", false, false, "control character"},
    };
    for (const auto& c : cases) {
        TavroLineName name;
        std::string why;
        EXPECT_EQ(ParseTavroLineName(c.text, name, why), c.ok) << c.text << ": " << why;
        // A refused text leaves no name to compare, so only the reason is checked before going on
        // to the next case.
        if (!c.ok) {
            EXPECT_NE(why.find(c.what), std::string::npos) << c.text << ": " << why;
            continue;
        }
        EXPECT_EQ(name.network, c.network) << c.text;
        // Comparing the formatted address checks the way back as well: an IPv6 host must come out
        // with its brackets, as in [::1]:4001.
        EXPECT_EQ(name.network ? FormatTavroPortAddress(name.address) : name.device, c.what);
    }
    TavroLineName name;
    std::string why;
    // A leading slash is not enough for a device path: this one has 301 characters and is refused.
    EXPECT_FALSE(ParseTavroLineName("/" + std::string(300, 'a'), name, why));
}

class PortsFileTest : public ::testing::Test {
protected:
    // Notes the path for TearDown and returns it for the list of files; the temporary stream is
    // closed, and so the text written, before the function returns.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = ::testing::TempDir() + name;
        std::ofstream(path) << text;
        written.push_back(path);
        return path;
    }
    // Runs after a failed assertion too, so no ports file is left for a later run.
    void TearDown() override
    {
        for (const std::string& p : written) std::remove(p.c_str());
    }
    std::vector<std::string> written;
};

TEST_F(PortsFileTest, TheFirstFileThatNamesThePortWins)
{
    const std::string user =
        Write("tavro-user-ports.conf", "# mine\n"
                                       "COM7 = 127.0.0.1:4001   # the converter\n"
                                       "com3=/dev/ttyUSB1\n"
                                       "COM9 = nowhere\n"
                                       "just a line\n");
    const std::string machine = Write("tavro-machine-ports.conf", "COM7 = /dev/ttyS0\n"
                                                                  "COM4 = [::1]:4002\n"
                                                                  "COM9 = /dev/ttyS8\n");
    // The missing file in the middle must be passed over and not end the search: COM4 stands only
    // in the machine file behind it.
    const std::vector<std::string> files = {user, "/nonexistent/tavro/ports.conf", machine};
    const struct {
        std::uint8_t port;
        TavroPortsLookup result;
        const char* what; // the name it maps to, or a piece of the reason
    } cases[] = {
        {7, TavroPortsLookup::Mapped, "127.0.0.1:4001"},
        {3, TavroPortsLookup::Mapped, "/dev/ttyUSB1"}, // the name without case
        {4, TavroPortsLookup::Mapped, "[::1]:4002"},
        // The user's word is final: a broken mapping there is not mended
        // by the machine's.
        {9, TavroPortsLookup::Malformed, "line 4 maps COM9 to nothing valid"},
        {5, TavroPortsLookup::NotMapped, ""},
    };
    for (const auto& c : cases) {
        TavroLineName name;
        std::string why;
        // The cast prints the port as a number; a std::uint8_t would go to the stream as a
        // character.
        EXPECT_EQ(LookUpTavroPortsFiles(files, c.port, name, why), c.result) << int(c.port) << why;
        if (c.result == TavroPortsLookup::Mapped) {
            EXPECT_EQ(name.network ? FormatTavroPortAddress(name.address) : name.device, c.what);
        } else if (c.result == TavroPortsLookup::Malformed) {
            EXPECT_NE(why.find(c.what), std::string::npos) << why;
        }
    }
}

} // namespace

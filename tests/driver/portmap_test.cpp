// The text of a port mapping, as the technician types it or finds it in
// the registry.
#include <gtest/gtest.h>

#include "TavroPortMap.h"

namespace {

// Feeds ParseTavroPortAddress a table of texts and checks either the host and port it yields or
// the reason it gives for refusing. Each row fills host and port when valid is true and reason
// when it is false, and the loop reads just the fields that apply. The reason is matched as a part
// of the message, so the wording may change as long as that word stays. Separate cases cover the
// length limit and the names made from port numbers.
struct AddressCase {
    const char* text;
    bool valid;
    const char* host;   // when valid
    std::uint16_t port; // when valid
    const char* reason; // a word of the reason when not valid
};

// Blanks around the whole text are dropped, but one after the colon is refused. The twenty-digit
// port does not fit 64 bits, so a parser that let the number wrap could take it for a valid one.
const AddressCase kAddressCases[] = {
    {"127.0.0.1:4001", true, "127.0.0.1", 4001, nullptr},
    {"register-3.shop.local:1", true, "register-3.shop.local", 1, nullptr},
    {"  10.0.0.5:65535\t", true, "10.0.0.5", 65535, nullptr},
    {"[::1]:9100", true, "::1", 9100, nullptr},
    {"[fe80::1:2]:23", true, "fe80::1:2", 23, nullptr},
    {"localhost:0", false, nullptr, 0, "1..65535"},
    {"localhost:65536", false, nullptr, 0, "1..65535"},
    {"localhost:99999999999999999999", false, nullptr, 0, "1..65535"},
    {"localhost:-1", false, nullptr, 0, "decimal"},
    {"localhost:+80", false, nullptr, 0, "decimal"},
    {"localhost:80 ", true, "localhost", 80, nullptr},
    {"localhost: 80", false, nullptr, 0, "decimal"},
    {"localhost:0x50", false, nullptr, 0, "decimal"},
    {"localhost:", false, nullptr, 0, "no port"},
    {"localhost", false, nullptr, 0, ":PORT"},
    {":4001", false, nullptr, 0, "no host"},
    {"", false, nullptr, 0, "empty"},
    {"   ", false, nullptr, 0, "empty"},
    {"::1:4001", false, nullptr, 0, "brackets"},
    {"[::1]4001", false, nullptr, 0, ":PORT"},
    {"[::1:4001", false, nullptr, 0, "]"},
    {"[]:4001", false, nullptr, 0, "IPv6"},
    {"[host]:4001", false, nullptr, 0, "IPv6"},
    {"bad host:4001", false, nullptr, 0, "character"},
    {"host/x:4001", false, nullptr, 0, "character"},
    {"COM3", false, nullptr, 0, ":PORT"},
    {".host:4001", false, nullptr, 0, "host name"},
    {"a..b:4001", false, nullptr, 0, "host name"},
};

} // namespace

TEST(PortMapping, AddressTexts)
{
    for (const AddressCase& c : kAddressCases) {
        SCOPED_TRACE(c.text);
        TavroPortAddress address;
        // A marker that a refused text must leave in place.
        address.host = "unchanged";
        std::string why;
        ASSERT_EQ(c.valid, ParseTavroPortAddress(c.text, address, why)) << why;
        if (c.valid) {
            EXPECT_EQ(c.host, address.host);
            EXPECT_EQ(c.port, address.port);
        } else {
            EXPECT_NE(std::string::npos, why.find(c.reason)) << why;
            EXPECT_EQ("unchanged", address.host); // nothing half-parsed is kept
        }
    }
}

TEST(PortMapping, OversizeTextsAreRefusedWhole)
{
    TavroPortAddress address;
    std::string why;
    // The limit is on the host: 253 characters pass and 254 do not.
    EXPECT_FALSE(ParseTavroPortAddress(std::string(254, 'a') + ":80", address, why));
    EXPECT_FALSE(ParseTavroPortAddress(std::string(100000, 'a') + ":80", address, why));
    EXPECT_TRUE(ParseTavroPortAddress(std::string(253, 'a') + ":80", address, why)) << why;
}

TEST(PortMapping, ValueNamesAreThePortNames)
{
    EXPECT_EQ("COM1", TavroPortValueName(1));
    EXPECT_EQ("COM12", TavroPortValueName(12));
    EXPECT_EQ("COM255", TavroPortValueName(255));
}

// The hub's configuration file: good files and the first fault of bad ones,
// named by key.

#include <gtest/gtest.h>

#include <string>

#include "HubConfig.h"

namespace {

// Builds configuration texts in memory, hands them to ParseHubConfig and checks either the fields
// it fills or the start of the error it gives. Config supplies a token, a journal and one register
// that the parser takes, so a case only has to add or replace the part it is about. ParseHubConfig
// returns false on a fault and puts the key's path and a colon at the head of the error, which the
// tables of bad input compare. Each case starts with a fresh HubConfig, so nothing carries over
// from one parse to the next. IsLoopbackHost is checked apart, on plain host strings.
const std::string kToken = "0123456789abcdef";

// Both arguments are raw JSON text, not values: extra is one or more members without a leading
// comma, registers a whole object. Config("") gives {"token": "0123456789abcdef", "journal": "j",
// "registers": {"front": {"port": 5}}}.
std::string Config(const std::string& extra,
                   const std::string& registers = R"({"front": {"port": 5}})")
{
    // The comma is written only when extra has text, since a trailing comma before the closing
    // brace would make the whole file invalid JSON and hide the fault a case is after.
    return R"({"token": ")" + kToken + R"(", "journal": "j", "registers": )" + registers +
           (extra.empty() ? "" : ", " + extra) + "}";
}

TEST(HubConfig, ReadsAGoodFileWithItsDefaults)
{
    TavroHub::HubConfig config;
    std::string error;
    ASSERT_TRUE(TavroHub::ParseHubConfig(
        Config(R"("listen": "127.0.0.1:9000", "allowed_origins": ["http://till"])",
               R"({"front": {"port": 5, "baud": 19200, "tape": "t.txt"}, "back": {"port": 6}})"),
        config, error))
        << error;
    EXPECT_EQ(config.host, "127.0.0.1");
    EXPECT_EQ(config.port, 9000);
    EXPECT_EQ(config.token, kToken);
    ASSERT_EQ(config.registers.size(), 2u);
    EXPECT_EQ(config.registers["front"].baud, 19200);
    EXPECT_EQ(config.registers["front"].tape, "t.txt");
    // The second register leaves baud out, so this is the default, and it shows that the 19200 of
    // front does not spill over to back.
    EXPECT_EQ(config.registers["back"].baud, 9600);
    EXPECT_EQ(config.maxBodyBytes, 64u * 1024u);
    ASSERT_EQ(config.allowedOrigins.size(), 1u);
}

TEST(HubConfig, RefusesEachFaultNamingItsKey)
{
    // Each key ends in its colon so that a parent cannot pass for its child: "fleet:" does not
    // match an error that starts with "fleet.url:". Faults of the text as a whole, with no key to
    // blame, are expected under "(file):". Numeric rows sit just past a limit where they can, such
    // as 65536 for a listen port and 256 for a register's port.
    const struct {
        const char* what;
        std::string text;
        const char* key;
    } cases[] = {
        {"not JSON", "{", "(file):"},
        {"not an object", "[]", "(file):"},
        {"no journal", R"({"token": ")" + kToken + R"(", "registers": {"a": {"port": 1}}})",
         "journal:"},
        {"no token", R"({"journal": "j", "registers": {"a": {"port": 1}}})", "token:"},
        {"short token", R"({"token": "short", "journal": "j", "registers": {"a": {"port": 1}}})",
         "token:"},
        {"listen without port", Config(R"("listen": "127.0.0.1")"), "listen:"},
        {"listen port too big", Config(R"("listen": "127.0.0.1:65536")"), "listen:"},
        {"no registers", R"({"token": ")" + kToken + R"(", "journal": "j"})", "registers:"},
        {"empty registers", Config("", "{}"), "registers:"},
        {"port 0", Config("", R"({"front": {"port": 0}})"), "registers.front.port:"},
        {"port 256", Config("", R"({"front": {"port": 256}})"), "registers.front.port:"},
        {"bad id", Config("", R"({"front desk": {"port": 1}})"), "registers.front desk:"},
        {"port twice", Config("", R"({"a": {"port": 1}, "b": {"port": 1}})"), "registers.b.port:"},
        {"tape not a string", Config("", R"({"front": {"port": 1, "tape": 5}})"),
         "registers.front.tape:"},
        {"body limit too small", Config(R"("max_body_bytes": 10)"), "max_body_bytes:"},
        {"depth too large", Config(R"("max_json_depth": 1000)"), "max_json_depth:"},
        {"origins not strings", Config(R"("allowed_origins": [1])"), "allowed_origins:"},
        {"fleet not an object", Config(R"("fleet": "nats://c:4222")"), "fleet:"},
        {"fleet without url", Config(R"("fleet": {"shop": "s1"})"), "fleet.url:"},
        {"fleet url of another scheme",
         Config(R"("fleet": {"url": "http://c:4222", "shop": "s1"})"), "fleet.url:"},
        {"fleet url without host", Config(R"("fleet": {"url": "nats://", "shop": "s1"})"),
         "fleet.url:"},
        {"fleet url of two servers",
         Config(R"("fleet": {"url": "nats://a:4222,nats://b:4222", "shop": "s1"})"), "fleet.url:"},
        {"fleet without shop", Config(R"("fleet": {"url": "nats://c:4222"})"), "fleet.shop:"},
        {"shop with a dot", Config(R"("fleet": {"url": "nats://c:4222", "shop": "s.1"})"),
         "fleet.shop:"},
        {"shop with a slash", Config(R"("fleet": {"url": "nats://c:4222", "shop": "s/1"})"),
         "fleet.shop:"},
        {"empty credentials",
         Config(R"("fleet": {"url": "nats://c:4222", "shop": "s1", "credentials": ""})"),
         "fleet.credentials:"},
        {"a journal too short for a shop",
         Config(R"("journal_keep_days": 1, "fleet": {"url": "nats://c:4222", "shop": "s1"})"),
         "journal_keep_days:"},
        {"fleet key misspelt", Config(R"("fleet": {"url": "nats://c:4222", "shop_id": "s1"})"),
         "fleet.shop_id:"},
    };
    for (const auto& c : cases) {
        TavroHub::HubConfig config;
        std::string error;
        EXPECT_FALSE(TavroHub::ParseHubConfig(c.text, config, error)) << c.what;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test; the wording after the key is free to change.
        EXPECT_EQ(error.rfind(c.key, 0), 0u) << c.what << ": " << error;
    }
}

TEST(HubConfig, ReadsTheFleetSettings)
{
    TavroHub::HubConfig alone;
    std::string error;
    ASSERT_TRUE(TavroHub::ParseHubConfig(Config(""), alone, error)) << error;
    // A file without a fleet block is valid and leaves the fleet off.
    EXPECT_FALSE(alone.fleet.Enabled());

    TavroHub::HubConfig shop;
    ASSERT_TRUE(TavroHub::ParseHubConfig(
        Config(
            R"("fleet": {"url": "tls://centre:4222", "shop": "north-7", "credentials": "c.creds"})"),
        shop, error))
        << error;
    EXPECT_TRUE(shop.fleet.Enabled());
    EXPECT_TRUE(shop.fleet.Tls());
    EXPECT_EQ(shop.fleet.shop, "north-7");
    EXPECT_EQ(shop.fleet.credentials, "c.creds");

    TavroHub::HubConfig plain;
    ASSERT_TRUE(TavroHub::ParseHubConfig(
        Config(R"("fleet": {"url": "nats://127.0.0.1:4222", "shop": "s1"})"), plain, error))
        << error;
    EXPECT_FALSE(plain.fleet.Tls());
    // Leaving credentials out is allowed and reads as empty, while writing the key with an empty
    // text is refused in the table of faults above.
    EXPECT_TRUE(plain.fleet.credentials.empty());
}

// The native hub's register may be named by its line as well as by a COM
// number; the number's forms mean one port, whichever is written.
TEST(HubConfig, TakesAPortByNumberComNameDevicePathOrAddress)
{
    // The port column is JSON text pasted into the file, so names carry their own quotes and 7
    // stays a number. Either number or line is set: a COM name in either case becomes its number
    // with an empty line, and a path or address is kept as written with number 0.
    const struct {
        const char* port;
        long number;
        const char* line;
    } good[] = {
        {"7", 7, ""},
        {R"("COM7")", 7, ""},
        {R"("com255")", 255, ""},
        {R"("/dev/ttyUSB0")", 0, "/dev/ttyUSB0"},
        {R"("192.168.1.50:4001")", 0, "192.168.1.50:4001"},
        {R"("[::1]:4001")", 0, "[::1]:4001"},
    };
    for (const auto& c : good) {
        TavroHub::HubConfig config;
        std::string error;
        ASSERT_TRUE(TavroHub::ParseHubConfig(
            Config("", std::string(R"({"front": {"port": )") + c.port + "}}"), config, error))
            << c.port << ": " << error;
        EXPECT_EQ(config.registers["front"].port, c.number) << c.port;
        EXPECT_EQ(config.registers["front"].line, c.line) << c.port;
    }
    const char* bad[] = {
        R"("COM0")",        R"("COM256")", R"("COM07")",      R"("")",
        R"("ttyUSB0")",     R"("host:0")", R"("host:99999")", R"("/dev/tty\u0001")",
        R"("host name:1")", R"({"a": 1})",
    };
    for (const char* port : bad) {
        TavroHub::HubConfig config;
        std::string error;
        EXPECT_FALSE(TavroHub::ParseHubConfig(
            Config("", std::string(R"({"front": {"port": )") + port + "}}"), config, error))
            << port;
        EXPECT_EQ(error.rfind("registers.front.port:", 0), 0u) << port << ": " << error;
    }
    // One line, two names for it: the second register is refused.
    const char* twice[] = {
        R"({"a": {"port": 3}, "b": {"port": "COM3"}})",
        R"({"a": {"port": "/dev/ttyS0"}, "b": {"port": "/dev/ttyS0"}})",
    };
    for (const char* registers : twice) {
        TavroHub::HubConfig config;
        std::string error;
        EXPECT_FALSE(TavroHub::ParseHubConfig(Config("", registers), config, error)) << registers;
        // The fault is put on b, because a has already claimed the line; in the first row 3 and
        // COM3 collide only once both are numbers.
        EXPECT_EQ(error.rfind("registers.b.port:", 0), 0u) << registers << ": " << error;
    }
}

TEST(HubConfig, KnowsLoopbackHosts)
{
    EXPECT_TRUE(TavroHub::IsLoopbackHost("127.0.0.1"));
    EXPECT_TRUE(TavroHub::IsLoopbackHost("localhost"));
    EXPECT_TRUE(TavroHub::IsLoopbackHost("::1"));
    EXPECT_FALSE(TavroHub::IsLoopbackHost("0.0.0.0"));
    EXPECT_FALSE(TavroHub::IsLoopbackHost("192.168.1.5"));
}

} // namespace

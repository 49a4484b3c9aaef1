// What the queries hand back, and the line-speed switch.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "DriverFixture.h"

using Queries = DriverOnScriptedPort;

namespace {

// An answer led by NAK in place of the usual lead byte, yet still carrying data, so a test can see
// whether the driver keeps the data of a refused request.
ScriptedPort::Reply NakWith(Bytes data)
{
    ScriptedPort::ScriptedAnswer shape;
    shape.lead = ScriptedPort::NAK;
    shape.data = std::move(data);
    return ScriptedPort::AnswerWith(shape);
}

} // namespace

// GetStatus hands its data back even beside an error byte or a NAK, where GetDate, ReadMemory and
// GetCashSum give nothing. A caller must go by the result, not by whether bytes arrived.
TEST_F(Queries, StatusDataComesBackWhateverTheResult)
{
    struct Case {
        ScriptedPort::Reply reply;
        TavroDriverResult result;
        Bytes data;
    };
    // The second argument of Answer is the status byte, the third the error byte: 0x02 in the
    // second gives drStatusFlags, 0x03 in the third gives drDeviceError. An empty answer and
    // silence both leave no data, and just the result tells them apart.
    const Case cases[] = {
        {ScriptedPort::Answer({0x01, 0x02, 0x03}), drOk, {0x01, 0x02, 0x03}},
        {ScriptedPort::Answer({0x04}, 0x02, 0x00), drStatusFlags, {0x04}},
        {ScriptedPort::Answer({0x05, 0x06}, 0x00, 0x03), drDeviceError, {0x05, 0x06}},
        {NakWith({0x07, 0x08}), drNak, {0x07, 0x08}},
        {ScriptedPort::Answer(), drOk, {}},
        {ScriptedPort::Silence(), drNoAnswer, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.result));
        port.QueueReply(c.reply);
        // Fresh in each round, so bytes of an earlier case cannot pass for this one's.
        Bytes out;
        EXPECT_EQ(c.result, driver.GetStatus(out));
        EXPECT_EQ(c.data, out);
    }
}

TEST_F(Queries, DateAndTimeAsSixDigits)
{
    // Each byte gives two digits, its hex digits as they stand: 0x15, 0x08, 0x05 become "150805",
    // leading zeros kept.
    port.QueueReply(ScriptedPort::Answer({0x15, 0x08, 0x05}));
    std::string date;
    ASSERT_EQ(drOk, driver.GetDate(date));
    EXPECT_EQ("150805", date);
    EXPECT_EQ(0x01, LastRequest().command);

    // The time answer has four bytes here and the text uses the first three, so the closing 0x00
    // leaves no trace in "090559".
    port.QueueReply(ScriptedPort::Answer({0x09, 0x05, 0x59, 0x00}));
    std::string time;
    ASSERT_EQ(drOk, driver.GetTime(time));
    EXPECT_EQ("090559", time);
    EXPECT_EQ(0x03, LastRequest().command);
}

TEST_F(Queries, DateAndTimeHandBackNothingOnFailure)
{
    struct Case {
        ScriptedPort::Reply reply;
        TavroDriverResult result;
    };
    const Case cases[] = {
        {ScriptedPort::Answer({0x22, 0x12, 0x26}, 0x00, 0x01), drDeviceError},
        // a frame too short to carry the status bytes proves nothing
        {ScriptedPort::Raw({0x06, 0x10, 0x02, 0x00, 0x00, 0x00, 0x10, 0x03}), drIncompleteAnswer},
        {ScriptedPort::Silence(), drNoAnswer},
        // fewer than three bytes: the digits would come from an older answer
        {ScriptedPort::Answer({0x22, 0x12}), drIncompleteAnswer},
        {ScriptedPort::Answer(), drIncompleteAnswer},
    };
    // leave a full answer behind first
    port.QueueReply(ScriptedPort::Answer({0x11, 0x11, 0x11}));
    // With three bytes of 0x11 left over, a driver that did not check the length would turn the
    // short answer 0x22, 0x12 into "221211".
    std::string first;
    ASSERT_EQ(drOk, driver.GetTime(first));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.result));
        port.QueueReply(c.reply);
        std::string out;
        EXPECT_EQ(c.result, driver.GetDate(out));
        EXPECT_TRUE(out.empty()) << out;
    }
}

// Status bits without an error byte tell the register's state; the data of
// such an answer are whole and handed back.
TEST_F(Queries, StatusBitsDoNotHoldTheDataBack)
{
    port.QueueReply(ScriptedPort::Answer({0x15, 0x08, 0x05}, 0x20));
    std::string date;
    EXPECT_EQ(drStatusFlags, driver.GetDate(date));
    EXPECT_EQ("150805", date);

    port.QueueReply(ScriptedPort::Answer({0x01, 0x02}, 0x02));
    Bytes out;
    EXPECT_EQ(drStatusFlags, driver.ReadMemory(0x0037, 0x10, 2, out));
    EXPECT_EQ((Bytes{0x01, 0x02}), out);

    std::array<std::uint8_t, 8> sum = {};
    // Four bytes of sum under two status bits: the rest of the eight is still filled with zeros,
    // as for a plain drOk.
    port.QueueReply(ScriptedPort::Answer({0x10, 0x27, 0x00, 0x00}, 0x22));
    EXPECT_EQ(drStatusFlags, driver.GetCashSum(sum));
    EXPECT_EQ((Bytes{0x10, 0x27, 0, 0, 0, 0, 0, 0}), Bytes(sum.begin(), sum.end()));
}

TEST_F(Queries, ReadMemoryHandsBackNothingOnFailure)
{
    port.QueueReply(ScriptedPort::Answer({0x01, 0x02}, 0x00, 0x18));
    Bytes out;
    EXPECT_EQ(drDeviceError, driver.ReadMemory(0x0037, 0x10, 2, out));
    EXPECT_TRUE(out.empty());

    // An empty answer counts as success although two bytes were asked for, so a caller has to
    // check the size of the output as well as the result.
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drOk, driver.ReadMemory(0x0037, 0x10, 2, out));
    EXPECT_TRUE(out.empty());

    // An earlier answer in the output is not overwritten, and nothing is sent.
    Bytes used{0x55};
    // The count is taken before the call, so an equal count afterwards shows the refusal came
    // before any request went out.
    const std::size_t writes = port.Writes().size();
    EXPECT_EQ(drOutputInUse, driver.ReadMemory(0x0037, 0x10, 2, used));
    EXPECT_EQ(Bytes{0x55}, used);
    EXPECT_EQ(writes, port.Writes().size());
}

TEST_F(Queries, CashSumFillsAtMostEightBytes)
{
    std::array<std::uint8_t, 8> buffer;
    const auto bytes = [&buffer] { return Bytes(buffer.begin(), buffer.end()); };
    // The 0xAA filling tells the outcomes apart: a good answer of two bytes turns the other six to
    // 0, while a failed call leaves all eight at 0xAA.
    buffer.fill(0xAA);
    port.QueueReply(ScriptedPort::Answer({0x10, 0x27}));
    EXPECT_EQ(drOk, driver.GetCashSum(buffer));
    EXPECT_EQ((Bytes{0x10, 0x27, 0, 0, 0, 0, 0, 0}), bytes());

    // An answer without status bytes is no sum of 0.
    buffer.fill(0xAA);
    port.QueueReply(ScriptedPort::Raw({0x06, 0x10, 0x02, 0x00, 0x00, 0x00, 0x10, 0x03}));
    EXPECT_EQ(drIncompleteAnswer, driver.GetCashSum(buffer));
    EXPECT_EQ(Bytes(8, 0xAA), bytes());

    // Ten bytes into a buffer of eight: 9 and 10 are dropped, and the result is still drOk.
    port.QueueReply(ScriptedPort::Answer(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(drOk, driver.GetCashSum(buffer));
    EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6, 7, 8}), bytes());

    buffer.fill(0xAA);
    port.QueueReply(ScriptedPort::Answer({0x10, 0x27}, 0x00, 0x02));
    EXPECT_EQ(drDeviceError, driver.GetCashSum(buffer));
    EXPECT_EQ(Bytes(8, 0xAA), bytes());
}

TEST_F(Queries, BaudRateSwitchesThePortOnlyAfterTheRegisterAgreed)
{
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drOk, driver.SetBaudRate(19200));
    EXPECT_EQ((std::vector<std::uint32_t>{9600, 19200}), port.SetupRates());

    // The error byte means the register refused, so the list of set-ups stays at two and the port
    // remains at 19200.
    port.QueueReply(ScriptedPort::Answer({}, 0x00, 0x01));
    EXPECT_EQ(drDeviceError, driver.SetBaudRate(38400));
    EXPECT_EQ(2u, port.SetupRates().size());

    // Here the register agrees and the port's own set-up fails afterwards. That has a result of
    // its own, and the port stays open.
    port.failSetup = true;
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drPortSetupFailed, driver.SetBaudRate(9600));
    EXPECT_TRUE(driver.IsPortOpen());
}

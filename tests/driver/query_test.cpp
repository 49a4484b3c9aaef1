// What the queries hand back, and the line-speed switch.
#include <gtest/gtest.h>

#include <cstring>

#include "DriverFixture.h"

using Queries = DriverOnScriptedPort;

namespace {

// Queues a scripted reply, makes one query and checks both the result code and the output the
// caller is left with. The queries differ in what they do on failure: GetStatus still hands back
// the data, GetDate and ReadMemory leave a null pointer, and GetCashSum leaves the caller's buffer
// alone. Arrays handed back belong to the caller, who frees them with delete[]. The fixture
// supplies a port already set up at 9600, which is why that rate heads the list in the line-speed
// case.
ScriptedPort::Reply NakWith(Bytes data)
{
    ScriptedPort::ScriptedAnswer shape;
    shape.lead = ScriptedPort::NAK;
    shape.data = std::move(data);
    return ScriptedPort::AnswerWith(shape);
}

} // namespace

TEST_F(Queries, StatusDataComesBackWhateverTheResult)
{
    struct Case {
        ScriptedPort::Reply reply;
        TavroDriverResult result;
        Bytes data;
    };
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
        std::uint8_t* out = nullptr;
        // Neither 0 nor any expected size, so a length that was never written shows up.
        std::uint32_t length = 77;
        EXPECT_EQ(c.result, driver.GetStatus(out, length));
        ASSERT_EQ(c.data.size(), length);
        if (c.data.empty()) {
            EXPECT_EQ(nullptr, out);
        } else {
            ASSERT_NE(nullptr, out);
            EXPECT_EQ(c.data, Bytes(out, out + length));
        }
        // Deleting a null pointer does nothing, so the empty cases need no branch.
        delete[] out;
    }
}

TEST_F(Queries, DateAndTimeAsSixDigits)
{
    port.QueueReply(ScriptedPort::Answer({0x22, 0x12, 0x26}));
    char* date = nullptr;
    ASSERT_EQ(drOk, driver.GetDate(date));
    ASSERT_NE(nullptr, date);
    // Each half-byte is one digit: 0x22, 0x12, 0x26 read as 22, 12, 26.
    EXPECT_STREQ("221226", date);
    EXPECT_EQ(0x01, LastRequest().command);
    delete[] date;

    // Four bytes come back but the text takes the first three; 0x09 must keep its leading zero.
    port.QueueReply(ScriptedPort::Answer({0x09, 0x05, 0x59, 0x00}));
    char* time = nullptr;
    ASSERT_EQ(drOk, driver.GetTime(time));
    EXPECT_STREQ("090559", time);
    EXPECT_EQ(0x03, LastRequest().command);
    delete[] time;
}

TEST_F(Queries, DateAndTimeHandBackNothingOnFailure)
{
    struct Case {
        ScriptedPort::Reply reply;
        TavroDriverResult result;
    };
    const Case cases[] = {
        {ScriptedPort::Answer({0x22, 0x12, 0x26}, 0x02), drStatusFlags},
        {ScriptedPort::Answer({0x22, 0x12, 0x26}, 0x00, 0x01), drDeviceError},
        {ScriptedPort::Silence(), drNoAnswer},
        // fewer than three bytes: the digits would come from an older answer
        {ScriptedPort::Answer({0x22, 0x12}), drIncompleteAnswer},
        {ScriptedPort::Answer(), drIncompleteAnswer},
    };
    // leave a full answer in answerData first
    port.QueueReply(ScriptedPort::Answer({0x11, 0x11, 0x11}));
    // With 0x11 left over in the third place, the two-byte answer 0x22, 0x12 would read as 221211
    // if its length were not checked.
    char* first = nullptr;
    ASSERT_EQ(drOk, driver.GetTime(first));
    delete[] first;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.result));
        port.QueueReply(c.reply);
        char* out = nullptr;
        EXPECT_EQ(c.result, driver.GetDate(out));
        EXPECT_EQ(nullptr, out);
    }
}

TEST_F(Queries, ReadMemoryHandsBackNothingOnFailure)
{
    port.QueueReply(ScriptedPort::Answer({0x01, 0x02}, 0x02));
    std::uint8_t* out = nullptr;
    std::uint8_t length = 5;
    EXPECT_EQ(drStatusFlags, driver.ReadMemory(0x0037, 0x10, 2, out, length));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, length);

    // A good answer without data is a success with a null pointer and length 0, so callers must
    // not take drOk as proof of data.
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drOk, driver.ReadMemory(0x0037, 0x10, 2, out, length));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, length);

    // A pointer that is not null on entry is refused and left as it was, so a caller looping over
    // reads must reset it each time.
    std::uint8_t used[1];
    out = used;
    length = 5;
    EXPECT_EQ(drOutputInUse, driver.ReadMemory(0x0037, 0x10, 2, out, length));
    EXPECT_EQ(0, length);
    EXPECT_EQ(used, out);
}

TEST_F(Queries, CashSumFillsAtMostEightBytes)
{
    // The ninth byte is a guard: it must stay 0xAA whatever the answer's length.
    std::uint8_t buffer[9];
    std::memset(buffer, 0xAA, sizeof buffer);
    port.QueueReply(ScriptedPort::Answer({0x10, 0x27}));
    EXPECT_EQ(drOk, driver.GetCashSum(buffer));
    // Two bytes came, so the other six are cleared rather than left at 0xAA.
    EXPECT_EQ((Bytes{0x10, 0x27, 0, 0, 0, 0, 0, 0, 0xAA}), Bytes(buffer, buffer + 9));

    // Ten bytes arrive and the last two, 9 and 10, are dropped.
    port.QueueReply(ScriptedPort::Answer(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(drOk, driver.GetCashSum(buffer));
    EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xAA}), Bytes(buffer, buffer + 9));

    std::memset(buffer, 0xAA, sizeof buffer);
    port.QueueReply(ScriptedPort::Answer({0x10, 0x27}, 0x00, 0x02));
    EXPECT_EQ(drDeviceError, driver.GetCashSum(buffer));
    EXPECT_EQ(Bytes(9, 0xAA), Bytes(buffer, buffer + 9));
}

TEST_F(Queries, BaudRateSwitchesThePortOnlyAfterTheRegisterAgreed)
{
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drOk, driver.SetBaudRate(19200));
    EXPECT_EQ((std::vector<std::uint32_t>{9600, 19200}), port.SetupRates());

    port.QueueReply(ScriptedPort::Answer({}, 0x00, 0x01));
    EXPECT_EQ(drDeviceError, driver.SetBaudRate(38400));
    // The register refused, so 38400 never reached the port and both ends keep the same speed.
    EXPECT_EQ(2u, port.SetupRates().size());

    port.failSetup = true;
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drPortSetupFailed, driver.SetBaudRate(9600));
    // The failed setup here does not close the port, unlike one during OpenPort.
    EXPECT_TRUE(driver.IsPortOpen());
}

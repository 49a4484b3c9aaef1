// The result handler: driver results, the register's error bytes and its
// status bits turned into TavroError codes.

#include <gtest/gtest.h>

#include "ResultTranslation.h"
#include "TavroError.h"
#include "TavroDriver.h"

using namespace Tavro;

namespace {

// What each driver result, error byte and status bit means is the object's
// table (TavroErrorOf...), which the documentation test holds to the golden
// page docs/errors.md. These cases check that the result handler applies
// those tables, and what it does around them, without a copy of them here.

// drOk is the one result the page lists nowhere: it must stay a success.
TEST(ResultTranslation, OkIsSuccess)
{
    for (bool checkStatus : {true, false}) {
        ErrorState state{99, true};
        EXPECT_TRUE(JudgeDriverResult(drOk, 0x00, 0x00, true, checkStatus, state));
        EXPECT_EQ(state.lastError, 0);
        EXPECT_FALSE(state.replyErrorWithStatus);
    }
    EXPECT_EQ(TavroErrorOfDriverResult(drOk), 0);
}

// Every driver result except the two judged from the reply bytes.
TEST(ResultTranslation, EveryDriverResultGivesItsError)
{
    for (unsigned result = drOk; result <= drLevelTooLow; ++result) {
        if (result == drDeviceError || result == drStatusFlags) continue;
        const long error = TavroErrorOfDriverResult(result);
        // Only drOk may count as success; every other result is a failure
        // whatever the table says.
        if (result != drOk) {
            EXPECT_NE(error, 0) << "driver result " << result;
        }
        for (bool checkStatus : {true, false}) {
            ErrorState state{99, true};
            const bool ok = JudgeDriverResult(result, 0x02, 0x00, true, checkStatus, state);
            EXPECT_EQ(state.lastError, error) << "driver result " << result;
            EXPECT_EQ(ok, error == 0) << "driver result " << result;
            EXPECT_FALSE(state.replyErrorWithStatus);

            ErrorState untouched{99, true};
            EXPECT_EQ(JudgeDriverResult(result, 0x02, 0x00, false, checkStatus, untouched),
                      result == drOk);
            EXPECT_EQ(untouched.lastError, 99);
            EXPECT_TRUE(untouched.replyErrorWithStatus);
        }
    }
}

TEST(ResultTranslation, ResultsTheDriverDoesNotDefineAreUnexpected)
{
    for (unsigned result = 21; result <= 255; ++result) {
        ErrorState state;
        EXPECT_FALSE(JudgeDriverResult(result, 0, 0, true, true, state));
        EXPECT_EQ(state.lastError, eTavroUnexpected) << result;
        EXPECT_FALSE(JudgeDriverResult(result, 0, 0, false, true, state));
    }
}

TEST(ResultTranslation, EveryDeviceErrorByteGivesItsError)
{
    // The page lists bytes 0..45 one by one and the rest as "46 and above".
    const long above = TavroErrorOfDeviceError(46);
    for (unsigned byte = 0; byte <= 255; ++byte) {
        const std::uint8_t b = static_cast<std::uint8_t>(byte);
        const long error = TavroErrorOfDeviceError(b);
        if (byte >= 46) {
            EXPECT_EQ(error, above) << "error byte " << byte;
        }
        EXPECT_EQ(error == 0, byte == 0) << "error byte " << byte;
        ErrorState state{99, false};
        const bool ok = JudgeDriverResult(drDeviceError, 0, b, true, true, state);
        EXPECT_EQ(state.lastError, error) << "error byte " << byte;
        EXPECT_EQ(ok, error == 0) << "error byte " << byte;
        // The status bits do not matter once the register reported an error.
        ErrorState withFlags;
        JudgeDriverResult(drDeviceError, 0x02, b, true, true, withFlags);
        EXPECT_EQ(withFlags.lastError, error) << "error byte " << byte;
        ErrorState quiet{99, false};
        EXPECT_EQ(JudgeDriverResult(drDeviceError, 0, b, false, true, quiet), byte == 0);
        EXPECT_EQ(quiet.lastError, 99);
    }
}

struct StatusCase {
    std::uint8_t status;
    std::uint8_t decides; // the one bit of `status` whose code it gives
};

// Combinations where the order decides. The page gives each bit's code and
// the order; these hold the judgement to "the first bit set wins".
const StatusCase kStatusOrder[] = {
    {0x06, 0x02}, // paper out wins over the fiscal memory bit
    {0x41, 0x40}, // low power and not ready
    {0x81, 0x80}, // operation denied comes before not ready
    {0xFC, 0x04}, {0xF8, 0x08}, {0xF0, 0x10}, {0xE0, 0x20}, {0xC0, 0x40}, {0xFF, 0x02},
};

TEST(ResultTranslation, StatusBitsAreJudgedInTheirOrder)
{
    for (unsigned status = 1; status <= 255; ++status) {
        const std::uint8_t s = static_cast<std::uint8_t>(status);
        ErrorState state;
        EXPECT_FALSE(JudgeDriverResult(drStatusFlags, s, 0, true, true, state));
        EXPECT_EQ(state.lastError, TavroErrorOfStatusBits(s)) << std::hex << "status 0x" << status;
    }
    for (const StatusCase& c : kStatusOrder) {
        ErrorState state;
        EXPECT_FALSE(JudgeDriverResult(drStatusFlags, c.status, 0, true, true, state));
        EXPECT_EQ(state.lastError, TavroErrorOfStatusBits(c.decides))
            << std::hex << "status 0x" << int(c.status);
    }
    ErrorState none;
    EXPECT_FALSE(JudgeDriverResult(drStatusFlags, 0, 0, true, true, none));
    EXPECT_EQ(none.lastError, eTavroUnexpected);
}

TEST(ResultTranslation, StatusBitsDoNotFailAStatusQuery)
{
    ErrorState state{7, false};
    EXPECT_TRUE(JudgeDriverResult(drStatusFlags, 0x02, 0, true, false, state));
    EXPECT_EQ(state.lastError, 0);
    // The quiet form learns the same, and writes nothing.
    ErrorState quiet{7, false};
    EXPECT_TRUE(JudgeDriverResult(drStatusFlags, 0x02, 0, false, false, quiet));
    EXPECT_FALSE(JudgeDriverResult(drStatusFlags, 0x02, 0, false, true, quiet));
    EXPECT_EQ(quiet.lastError, 7);
}

TEST(ResultTranslation, ErrorTogetherWithStatusIsRemembered)
{
    struct Case {
        std::uint8_t status, error;
        bool remembered;
    };
    const Case cases[] = {{0x01, 35, true}, {0x00, 35, false}, {0x01, 0, false}, {0x00, 0, false}};
    for (const Case& c : cases) {
        ErrorState state{0, !c.remembered};
        JudgeDriverResult(c.error ? drDeviceError : (c.status ? drStatusFlags : drOk), c.status,
                          c.error, true, true, state);
        EXPECT_EQ(state.replyErrorWithStatus, c.remembered) << int(c.status) << "/" << int(c.error);
    }
}

} // namespace

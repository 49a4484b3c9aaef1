// The result handler: driver results, the register's error bytes and its
// status bits turned into TavroError codes.

#include <gtest/gtest.h>

#include "ResultTranslation.h"
#include "TavroError.h"
#include "TavroDriver.h"

using namespace Tavro;

namespace {

struct DriverResultCase {
    unsigned result;
    long error;
};

// Every driver result except the two judged from the reply bytes.
const DriverResultCase kDriverResults[] = {
    {drOk, 0},
    {drPortAlreadyOpen, 3},
    {drPortNotOpen, 2},
    {drPortOpenFailed, 4},
    {drPortCloseFailed, 11},
    {drPortSetupFailed, 4},
    {drWriteFailed, 5},
    {drBadAnswerStart, 5},
    {drNak, 5},
    {drDeviceBusy, 6},
    {drSequenceMismatch, 5},
    {drCommandMismatch, 5},
    {drChecksumError, 5},
    {drIncompleteAnswer, 5},
    {drNoAnswer, 7},
    {drOutputInUse, 8},
    {drTextTooLong, 9},
    {drBadParameter, 10},
    {drLevelTooLow, 5},
};

TEST(ResultTranslation, EveryDriverResultGivesItsError)
{
    for (const DriverResultCase& c : kDriverResults) {
        for (bool checkStatus : {true, false}) {
            ErrorState state{99, true};
            const bool ok = JudgeDriverResult(c.result, 0x02, 0x00, true, checkStatus, state);
            EXPECT_EQ(state.lastError, c.error) << "driver result " << c.result;
            EXPECT_EQ(ok, c.error == 0) << "driver result " << c.result;
            EXPECT_FALSE(state.replyErrorWithStatus);

            ErrorState untouched{99, true};
            EXPECT_EQ(JudgeDriverResult(c.result, 0x02, 0x00, false, checkStatus, untouched),
                      c.result == drOk);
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

// The register's error byte table, as ranges: bytes first..last give error.
struct DeviceErrorRange {
    unsigned first, last;
    long error;
};

const DeviceErrorRange kDeviceErrors[] = {
    {0, 0, 0},    {1, 1, 12},   {2, 2, 13},   {3, 3, 1},    {4, 4, 14},   {5, 7, 1},
    {8, 8, 15},   {9, 15, 1},   {16, 16, 16}, {17, 19, 1},  {20, 20, 9},  {21, 21, 17},
    {22, 27, 5},  {28, 28, 35}, {29, 29, 1},  {30, 30, 5},  {31, 31, 18}, {32, 34, 19},
    {35, 35, 20}, {36, 36, 21}, {37, 37, 22}, {38, 38, 23}, {39, 39, 24}, {40, 40, 1},
    {41, 41, 25}, {42, 42, 26}, {43, 43, 27}, {44, 44, 16}, {45, 45, 5},  {46, 255, 1},
};

TEST(ResultTranslation, EveryDeviceErrorByteGivesItsError)
{
    unsigned covered = 0;
    for (const DeviceErrorRange& range : kDeviceErrors) {
        for (unsigned byte = range.first; byte <= range.last; ++byte, ++covered) {
            ErrorState state{99, false};
            const bool ok = JudgeDriverResult(drDeviceError, 0, static_cast<std::uint8_t>(byte),
                                              true, true, state);
            EXPECT_EQ(state.lastError, range.error) << "error byte " << byte;
            EXPECT_EQ(ok, range.error == 0) << "error byte " << byte;
            // The status bits do not matter once the register reported an error.
            ErrorState withFlags;
            JudgeDriverResult(drDeviceError, 0x02, static_cast<std::uint8_t>(byte), true, true,
                              withFlags);
            EXPECT_EQ(withFlags.lastError, range.error) << "error byte " << byte;
            ErrorState quiet{99, false};
            EXPECT_EQ(JudgeDriverResult(drDeviceError, 0, static_cast<std::uint8_t>(byte), false,
                                        true, quiet),
                      byte == 0);
            EXPECT_EQ(quiet.lastError, 99);
        }
    }
    EXPECT_EQ(covered, 256u);
}

struct StatusCase {
    std::uint8_t status;
    long error;
};

// Each bit alone, then combinations where the order decides.
const StatusCase kStatusBits[] = {
    {0x01, 12}, {0x02, 13}, {0x04, 15}, {0x08, 29}, {0x10, 30}, {0x20, 31},
    {0x40, 12}, {0x80, 32}, {0x06, 13}, // paper out wins over the fiscal memory bit
    {0x41, 12},                         // low power and not ready
    {0x81, 32},                         // operation denied comes before not ready
    {0xFC, 15}, {0xF8, 29}, {0xF0, 30}, {0xE0, 31}, {0xC0, 12}, {0xFF, 13},
};

TEST(ResultTranslation, StatusBitsAreJudgedInTheirOrder)
{
    for (const StatusCase& c : kStatusBits) {
        ErrorState state;
        EXPECT_FALSE(JudgeDriverResult(drStatusFlags, c.status, 0, true, true, state));
        EXPECT_EQ(state.lastError, c.error) << std::hex << "status 0x" << int(c.status);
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

// The frame codec as pure functions.
#include <gtest/gtest.h>

#include <vector>

#include "DriverFixture.h"
#include "TavroFrame.h"

namespace {

// Checks the TavroFrame codec without a device: requests go from fields to wire bytes, answers
// from wire bytes back to status and data. Both directions use the same framing, DLE STX in front
// and DLE ETX behind, each 0x10 in between doubled, and a checksum that brings the sum of the
// undoubled bytes to zero modulo 256. Fixed tables pair input with expected results, and a seeded
// random run then checks the length limits. Parsing a frame and judging its lead byte are separate
// steps, so drOk from the parser does not yet mean that the device accepted the request.
Bytes Build(std::uint8_t sequence, std::uint8_t command, const Bytes& data)
{
    // BuildRequest gets a bare pointer and no capacity, so the buffer must have its worst-case
    // size before the call; the returned length then cuts it to the bytes written.
    Bytes out(TavroFrame::MaxRequestFrameSize(data.size()));
    out.resize(TavroFrame::BuildRequest(sequence, command, data.data(), data.size(), out.data()));
    return out;
}

// data holds the bytes before doubling, frame the exact bytes expected on the line.
struct RequestCase {
    std::uint8_t sequence;
    std::uint8_t command;
    Bytes data;
    Bytes frame;
};

// The checksum is the negated sum of sequence, command and data. In the first row 0x0F + 0x0E =
// 0x1D, which gives 0xE3; with 0xE2 + 0x0E = 0xF0 it becomes 0x10 and has to be doubled itself.
const RequestCase kRequests[] = {
    {0x0F, 0x0E, {}, {0x10, 0x02, 0x0F, 0x0E, 0xE3, 0x10, 0x03}},
    // sequence 16 is doubled
    {0x10, 0x0E, {}, {0x10, 0x02, 0x10, 0x10, 0x0E, 0xE2, 0x10, 0x03}},
    // command 0x10 is doubled
    {0x20,
     0x10,
     {0xE8, 0x03, 0x00, 0x00},
     {0x10, 0x02, 0x20, 0x10, 0x10, 0xE8, 0x03, 0x00, 0x00, 0xE5, 0x10, 0x03}},
    // checksum 0x10 is doubled
    {0xE2, 0x0E, {}, {0x10, 0x02, 0xE2, 0x0E, 0x10, 0x10, 0x10, 0x03}},
    // a data byte 0x10 is doubled, the checksum taken on the single byte
    {0x01, 0x0B, {0x10, 0x03}, {0x10, 0x02, 0x01, 0x0B, 0x10, 0x10, 0x03, 0xE1, 0x10, 0x03}},
};

} // namespace

TEST(FrameCodec, BuildsStuffedRequests)
{
    for (const RequestCase& c : kRequests) {
        // The cast prints a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << "sequence " << int(c.sequence));
        EXPECT_EQ(c.frame, Build(c.sequence, c.command, c.data));
    }
}

TEST(FrameCodec, WorstCaseStuffingFitsTheReservedSize)
{
    // All 257 bytes that can be doubled are 0x10 here. Their sum is 0x1010, the low byte 0x10, so
    // the checksum is 0xF0 and stays single: 2 + 514 + 1 + 2 = 519 bytes.
    const Bytes data(255, 0x10);
    const Bytes frame = Build(0x10, 0x10, data);
    EXPECT_EQ(2 + 2 * 257 + 1 + 2, frame.size()); // checksum 0xF0 is not doubled
    EXPECT_LE(frame.size(), TavroFrame::MaxRequestFrameSize(255));
}

// Sequences run from 1 to 254 and wrap to 1. A start value outside that range, 0 or 255, also
// leads back to 1.
TEST(FrameCodec, SequenceSkipsZeroAnd255)
{
    EXPECT_EQ(15, TavroFrame::NextSequence(14));
    EXPECT_EQ(254, TavroFrame::NextSequence(253));
    EXPECT_EQ(1, TavroFrame::NextSequence(254));
    EXPECT_EQ(1, TavroFrame::NextSequence(255));
    EXPECT_EQ(1, TavroFrame::NextSequence(0));
}

TEST(FrameCodec, AnswerEndsOnlyAtAnEvenDleCount)
{
    // EndsAnswer takes the count of all DLE bytes so far, framing included. A whole frame has one
    // before STX, one before ETX and two for each doubled byte, hence an even number. In the
    // stuffed example below the count is 1 + 2 = 3, so the 0x03 is still data.
    auto ends = [](const Bytes& raw) {
        std::size_t dles = 0;
        for (std::uint8_t b : raw) dles += (b == TavroFrame::DLE);
        return TavroFrame::EndsAnswer(raw.data(), raw.size(), dles);
    };
    EXPECT_TRUE(ends({0x06, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xE3, 0x10, 0x03}));
    // stuffed data 0x10 followed by 0x03: not the end
    EXPECT_FALSE(ends({0x06, 0x10, 0x02, 0x0F, 0x10, 0x10, 0x03}));
    EXPECT_FALSE(ends({0x10, 0x03}));
    EXPECT_TRUE(ends({0x10, 0x10, 0x03}));
}

namespace {

// hasStatus tells whether the three status bytes were decoded; data is compared only when it is
// true. Status rows show that a nonzero second status byte gives drDeviceError even if the first
// is set too. The mismatch rows carry a correct checksum, 0xE4 for a sum of 0x1C, so that only the
// wrong field can cause the result.
struct ParseCase {
    const char* what;
    Bytes raw;
    TavroDriverResult result;
    bool hasStatus;
    Bytes data;
};

// Request sequence 0x0F, command 0x0E.
const ParseCase kParses[] = {
    {"plain answer",
     {0x06, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xE3, 0x10, 0x03},
     drOk,
     true,
     {}},
    {"out of paper",
     {0x06, 0x10, 0x02, 0x0F, 0x0E, 0x02, 0x00, 0x00, 0xE1, 0x10, 0x03},
     drStatusFlags,
     true,
     {}},
    {"device error",
     {0x06, 0x10, 0x02, 0x0F, 0x0E, 0x02, 0x05, 0x00, 0xDC, 0x10, 0x03},
     drDeviceError,
     true,
     {}},
    {"wrong checksum",
     {0x06, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xE4, 0x10, 0x03},
     drChecksumError,
     false,
     {}},
    {"wrong sequence",
     {0x06, 0x10, 0x02, 0x0E, 0x0E, 0x00, 0x00, 0x00, 0xE4, 0x10, 0x03},
     drSequenceMismatch,
     false,
     {}},
    {"wrong command",
     {0x06, 0x10, 0x02, 0x0F, 0x0D, 0x00, 0x00, 0x00, 0xE4, 0x10, 0x03},
     drCommandMismatch,
     false,
     {}},
    {"data with 10 03 inside",
     {0x06, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0x10, 0x10, 0x03, 0xD0, 0x10, 0x03},
     drOk,
     true,
     {0x10, 0x03}},
    {"checksum 0x10 doubled",
     {0x06, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xD3, 0x10, 0x10, 0x10, 0x03},
     drOk,
     true,
     {0xD3}},
    {"SYN before the lead and before DLE STX",
     {0x16, 0x16, 0x06, 0x16, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xE3, 0x10, 0x03},
     drOk,
     true,
     {}},
    {"four bytes: the lead alone", {0x06, 0x10, 0x10, 0x03}, drOk, false, {}},
    {"short frame with a right checksum", {0x06, 0x10, 0x02, 0x00, 0x10, 0x03}, drOk, false, {}},
    {"too short for a checksum", {0x06, 0x00, 0x10, 0x10, 0x03}, drIncompleteAnswer, false, {}},
    {"only SYN before DLE DLE ETX", {0x16, 0x16, 0x10, 0x10, 0x03}, drOk, false, {}},
    {"only SYN before DLE STX",
     {0x16, 0x16, 0x16, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xE3, 0x10, 0x03},
     drOk,
     true,
     {}},
    // what a line that echoes hands back: the request, whose data would
    // read as status bytes
    {"no lead before DLE STX",
     {0x10, 0x02, 0x0F, 0x0E, 0x02, 0x05, 0x00, 0xDC, 0x10, 0x03},
     drBadAnswerStart,
     false,
     {}},
    {"ten decoded bytes",
     {0x06, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0xE3, 0x10, 0x03},
     drOk,
     false,
     {}},
};

} // namespace

TEST(FrameCodec, ParsesAnswers)
{
    for (const ParseCase& c : kParses) {
        SCOPED_TRACE(c.what);
        TavroFrame::Answer answer;
        EXPECT_EQ(c.result,
                  TavroFrame::ParseAnswer(c.raw.data(), c.raw.size(), 0x0F, 0x0E, answer));
        EXPECT_EQ(c.hasStatus, answer.hasStatus);
        if (answer.hasStatus) {
            EXPECT_EQ(c.data, Bytes(answer.data, answer.data + answer.dataLength));
        }
    }
}

TEST(FrameCodec, StatusBytesLandInOrder)
{
    // Three different status values, so that swapped fields would show. The second one, 0x07,
    // decides the result.
    const Bytes raw = {0x06, 0x10, 0x02, 0x0F, 0x0E, 0x81, 0x07, 0x33, 0xAA, 0x7E, 0x10, 0x03};
    TavroFrame::Answer answer;
    EXPECT_EQ(drDeviceError, TavroFrame::ParseAnswer(raw.data(), raw.size(), 0x0F, 0x0E, answer));
    EXPECT_EQ(0x81, answer.status1);
    EXPECT_EQ(0x07, answer.status2);
    EXPECT_EQ(0x33, answer.status3);
    ASSERT_EQ(1u, answer.dataLength);
    EXPECT_EQ(0xAA, answer.data[0]);
}

TEST(FrameCodec, MoreThan255DataBytesAreRefused)
{
    for (std::size_t n : {255u, 256u, 900u}) {
        SCOPED_TRACE(n);
        Bytes raw = {0x06, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00};
        // The sum starts with sequence and command and wraps at 256. Neither 0x41 nor the
        // checksums for these three lengths equal 0x10, so the frame needs no doubling.
        std::uint8_t sum = 0x0F + 0x0E;
        for (std::size_t i = 0; i < n; ++i) {
            raw.push_back(0x41);
            sum = static_cast<std::uint8_t>(sum + 0x41);
        }
        raw.push_back(static_cast<std::uint8_t>(0 - sum));
        raw.push_back(0x10);
        raw.push_back(0x03);
        TavroFrame::Answer answer;
        const TavroDriverResult result =
            TavroFrame::ParseAnswer(raw.data(), raw.size(), 0x0F, 0x0E, answer);
        // 255 is the last accepted length; from 256 on the answer is refused as a whole and no
        // status is reported, though its checksum is right.
        if (n <= 255) {
            EXPECT_EQ(drOk, result);
            EXPECT_EQ(n, answer.dataLength);
        } else {
            EXPECT_EQ(drIncompleteAnswer, result);
            EXPECT_FALSE(answer.hasStatus);
        }
    }
}

// The lead is the first byte that is not SYN; SYN bytes alone before
// DLE STX stand for a busy register, no byte at all for no answer start.
TEST(FrameCodec, FindsTheLeadPastKeepAliveBytes)
{
    const struct {
        const char* what;
        Bytes raw;
        std::uint8_t lead;
    } cases[] = {
        {"ACK", {0x06, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xE3, 0x10, 0x03}, 0x06},
        {"SYN, ACK",
         {0x16, 0x06, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xE3, 0x10, 0x03},
         0x06},
        {"SYN, NAK, SYN",
         {0x16, 0x15, 0x16, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xE3, 0x10, 0x03},
         0x15},
        {"SYN only",
         {0x16, 0x16, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xE3, 0x10, 0x03},
         0x16},
        {"no lead", {0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xE3, 0x10, 0x03}, 0x10},
        {"SYN, then a short frame", {0x16, 0x16, 0x06, 0x10, 0x10, 0x03}, 0x06},
        {"SYN, then DLE DLE ETX", {0x16, 0x10, 0x10, 0x03}, 0x10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TavroFrame::Answer answer;
        // The result is ignored on purpose: the lead must be filled in even where parsing fails,
        // as in the row without a lead, which reports 0x10.
        TavroFrame::ParseAnswer(c.raw.data(), c.raw.size(), 0x0F, 0x0E, answer);
        EXPECT_EQ(c.lead, answer.lead);
        EXPECT_EQ(c.lead, answer.decoded[0]);
    }
}

// Takes the lead found by ParseAnswer. A lead of 0x16 means only SYN came before the frame, and
// 0x10 means the frame began with no lead, so it counts as a bad start.
TEST(FrameCodec, JudgesTheLeadByte)
{
    EXPECT_EQ(drOk, TavroFrame::JudgeLead(0x06));
    EXPECT_EQ(drNak, TavroFrame::JudgeLead(0x15));
    EXPECT_EQ(drDeviceBusy, TavroFrame::JudgeLead(0x16));
    EXPECT_EQ(drBadAnswerStart, TavroFrame::JudgeLead(0x10));
    EXPECT_EQ(drBadAnswerStart, TavroFrame::JudgeLead(0x00));
}

// Every complete raw answer up to the buffer size decodes without reaching
// outside its buffers and gives one of the parse results.
TEST(FrameCodec, ArbitraryBytesNeverLeaveTheBuffers)
{
    // A fixed seed makes each run use the same bytes, so a failing round can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so higher ones are taken.
        return static_cast<std::uint8_t>(seed >> 16);
    };
    // Mostly framing and lead bytes plus the expected sequence and command, so that random input
    // gets deep into the parser far more often than evenly spread bytes would.
    const std::uint8_t alphabet[] = {0x10, 0x02, 0x03, 0x06, 0x15, 0x16, 0x0F, 0x0E, 0x00, 0xFF};
    for (int round = 0; round < 20000; ++round) {
        // Usually 1 to 40 bytes, each hundredth round 901 to 940, and each thousandth the full raw
        // capacity.
        const std::size_t count = round % 1000 == 0
                                      ? TavroFrame::kRawCapacity
                                      : 1 + next() % 40 + (round % 100 == 0 ? 900 : 0);
        Bytes raw(count);
        for (auto& b : raw) b = alphabet[next() % sizeof alphabet];
        TavroFrame::Answer answer;
        const TavroDriverResult r =
            TavroFrame::ParseAnswer(raw.data(), raw.size(), 0x0F, 0x0E, answer);
        // drNak and drDeviceBusy are absent because they come from JudgeLead, not from parsing.
        ASSERT_TRUE(r == drOk || r == drChecksumError || r == drSequenceMismatch ||
                    r == drCommandMismatch || r == drIncompleteAnswer || r == drDeviceError ||
                    r == drStatusFlags || r == drBadAnswerStart)
            << int(r);
        ASSERT_LE(answer.decodedLength, raw.size() + 1); // a lead put in front
        ASSERT_LE(answer.dataLength, 255u);
    }
}

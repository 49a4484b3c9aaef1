/*
 * Checks the wire format in both directions and the log line made from it. A frame is a 10 02
 * start pair, a body, a checksum and a 10 03 end pair, with each 0x10 in body or checksum doubled.
 * Requests are built from fields and compared with fixed bytes, then fed to the reader one byte at
 * a time. The reader keeps its state between bytes and hands back a record when a frame ends or
 * breaks; Flush yields what is left over. Damaged input must come back as records with a reason,
 * within the size limit.
 */
#include <gtest/gtest.h>

#include "frame.h"
#include "frame_log.h"

namespace tavro_sim {
namespace {

// An empty string must parse to no bytes, since requests without data rely on it. A typo in the
// hex fails the test and prints the text.
Bytes H(const char* hex)
{
    Bytes b;
    EXPECT_TRUE(ParseHex(hex, b)) << hex;
    return b;
}

struct RequestCase {
    std::uint8_t seq, cmd;
    const char* data;
    // The checksum brings the byte sum of the undoubled body to zero modulo 256: 0F + 0E = 1D, so
    // E3. For E2 0E the sum is F0 and the checksum is 10, which is itself doubled on the wire.
    const char* wire;
};

// The request examples the driver must produce, byte for byte.
const RequestCase kRequests[] = {
    {0x0F, 0x0E, "", "10 02 0F 0E E3 10 03"},
    {0x10, 0x0E, "", "10 02 10 10 0E E2 10 03"},
    {0x20, 0x10, "E8 03 00 00", "10 02 20 10 10 E8 03 00 00 E5 10 03"},
    {0xE2, 0x0E, "", "10 02 E2 0E 10 10 10 03"},
};

class RequestExamples : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestExamples, BuildsAndReadsBack)
{
    const RequestCase& c = GetParam();
    Bytes wire = H(c.wire);
    EXPECT_EQ(Hex(RequestFrame(c.seq, c.cmd, H(c.data))), Hex(wire));

    RequestReader reader;
    std::optional<ReceivedFrame> got;
    // The record must come with the last byte and not before; a doubled 10 taken for the start of
    // the end pair would show up here.
    for (std::size_t i = 0; i < wire.size(); ++i) {
        got = reader.Feed(wire[i]);
        if (i + 1 < wire.size()) {
            EXPECT_FALSE(got) << "ended early at byte " << i;
        }
    }
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->valid) << got->reason;
    EXPECT_EQ(got->seq, c.seq);
    EXPECT_EQ(got->cmd, c.cmd);
    EXPECT_EQ(Hex(got->data), Hex(H(c.data)));
    // raw keeps the bytes as received, doubling included, while data above is already undoubled.
    EXPECT_EQ(Hex(got->raw), Hex(wire));
    EXPECT_FALSE(reader.Pending());
}

INSTANTIATE_TEST_SUITE_P(Examples, RequestExamples, ::testing::ValuesIn(kRequests));

TEST(AnswerFrame, MatchesTheDriversExpectedAnswers)
{
    AnswerFields ok;
    ok.seq = 0x0F;
    ok.cmd = 0x0E;
    EXPECT_EQ(Hex(AnswerFrame(ok)), Hex(H("10 02 0F 0E 00 00 00 E3 10 03")));
    // status1 goes right after the command, and the checksum follows it: 1D + 02 = 1F, so E1 in
    // place of E3.
    ok.status1 = 0x02;
    EXPECT_EQ(Hex(AnswerFrame(ok)), Hex(H("10 02 0F 0E 02 00 00 E1 10 03")));
}

TEST(AnswerFrame, StuffsDataAndChecksum)
{
    AnswerFields a;
    a.seq = 0x20;
    a.cmd = 0x1C;
    // Holds 10 03, which would pass for the end pair if the 10 were not doubled.
    a.data = H("10 03 10");
    Bytes wire = AnswerFrame(a);
    // Every 0x10 inside is doubled; start and end pairs are not.
    Bytes body = AnswerBody(a);
    std::size_t dles = 0;
    for (std::uint8_t b : body) dles += (b == kDle);
    dles += (Checksum(body) == kDle);
    // Here 2 + 8 + 1 + 2 + 2 = 15: the data brings two 0x10 bytes, and the checksum, A1, needs no
    // doubling.
    EXPECT_EQ(wire.size(), 2 + body.size() + 1 + dles + 2);
    EXPECT_EQ(wire[wire.size() - 2], kDle);
    EXPECT_EQ(wire.back(), kEtx);
}

// Takes the reader by reference so that an unfinished frame stays in it, and the caller can go on
// feeding or flush.
std::vector<ReceivedFrame> FeedAll(RequestReader& reader, const Bytes& bytes)
{
    std::vector<ReceivedFrame> out;
    for (std::uint8_t b : bytes)
        if (auto r = reader.Feed(b)) out.push_back(*r);
    return out;
}

struct MalformedCase {
    const char* name;
    const char* wire;
    const char* reason; // of the first record
};

const MalformedCase kMalformed[] = {
    {"bad checksum", "10 02 0F 0E E4 10 03", "checksum"},
    {"seq and cmd only", "10 02 0F 0E 10 03", "short"},
    {"one byte body", "10 02 0F 10 03", "short"},
    {"empty body", "10 02 10 03", "short"},
    {"unstuffed dle", "10 02 0F 10 0E E3 10 03", "stuffing"},
    {"garbage before frame", "41 42 43 10 02 0F 0E E3 10 03", "garbage"},
    {"restart inside frame", "10 02 0F 0E 10 02 0F 0E E3 10 03", "truncated"},
};

class Malformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, IsReportedNotCrashed)
{
    RequestReader reader;
    auto records = FeedAll(reader, H(GetParam().wire));
    // Picks up anything still held at the end of the input. Only the first record is compared, as
    // a good frame may follow the damage.
    if (auto r = reader.Flush()) records.push_back(*r);
    ASSERT_FALSE(records.empty());
    EXPECT_FALSE(records[0].valid);
    EXPECT_EQ(records[0].reason, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Requests, Malformed, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) {
                             // Test names in gtest may not contain spaces, so "bad checksum"
                             // becomes "bad_checksum".
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

TEST(RequestReader, RecoversAfterGarbageAndRestart)
{
    RequestReader reader;
    auto records =
        FeedAll(reader, H("41 10 02 0F 0E 10 02 0F 0E E3 10 03 10 02 10 10 0E E2 10 03"));
    // In order: the stray 41, the frame cut short by a new start pair, the whole frame from that
    // start, and a frame whose sequence number 0x10 is doubled.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(records[0].garbage);
    EXPECT_EQ(records[1].reason, "truncated");
    EXPECT_TRUE(records[2].valid);
    EXPECT_TRUE(records[3].valid);
    EXPECT_EQ(records[3].seq, 0x10);
}

TEST(RequestReader, OversizeFrameIsCutAtTheBufferSize)
{
    RequestReader reader;
    Bytes wire{kDle, kStx};
    // With no 0x10 among them these bytes can't end the frame, so only the size limit can.
    wire.insert(wire.end(), 2000, 0x41);
    auto records = FeedAll(reader, wire);
    ASSERT_GE(records.size(), 1u);
    EXPECT_EQ(records[0].reason, "oversize");
    EXPECT_EQ(records[0].raw.size(), kMaxRawFrame);
    // The rest is garbage, handed back in pieces no larger than the buffer.
    if (auto r = reader.Flush()) records.push_back(*r);
    for (const auto& r : records) EXPECT_LE(r.raw.size(), kMaxRawFrame);
}

TEST(RequestReader, TruncatedFrameIsFlushedWhenTheLineGoesQuiet)
{
    RequestReader reader;
    EXPECT_TRUE(FeedAll(reader, H("10 02 0F 0E E3")).empty());
    EXPECT_TRUE(reader.Pending());
    // The reader has no clock of its own: the caller decides that the line is quiet and calls
    // Flush. The fields already received stay readable in the record.
    auto r = reader.Flush();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->reason, "truncated");
    EXPECT_EQ(r->cmd, 0x0E);
    EXPECT_FALSE(reader.Pending());
}

TEST(RequestReader, RandomBytesNeverCrashAndNeverExceedTheBuffer)
{
    RequestReader reader;
    // The fixed seed gives the same bytes on every run, so a failure can be repeated; the unsigned
    // multiplication wraps by definition.
    std::uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        // Bias toward the control bytes so that frames actually form.
        static const std::uint8_t pick[] = {kDle, kStx, kEtx, 0x00, 0x41, 0xFF};
        std::uint8_t b = (x >> 16) % 3 ? pick[(x >> 8) % 6] : static_cast<std::uint8_t>(x >> 24);
        if (auto r = reader.Feed(b)) {
            ASSERT_LE(r->raw.size(), kMaxRawFrame);
            if (r->valid) {
                // A frame accepted as valid must build back to the very same bytes, so the reader
                // can't accept an encoding that the builder wouldn't produce.
                ASSERT_EQ(Hex(RequestFrame(static_cast<std::uint8_t>(r->seq),
                                           static_cast<std::uint8_t>(r->cmd), r->data)),
                          Hex(r->raw));
            }
        }
    }
}

} // namespace
} // namespace tavro_sim

namespace tavro_sim {
namespace {

// The record of a request ends with every byte sent back, SYN bytes and
// chunks in order, so a client's own record can be set against it.
TEST(FrameRecord, AnswerBytesOfAllChunksInOrder)
{
    ReceivedFrame frame;
    frame.valid = true;
    frame.seq = 0x0F;
    frame.cmd = 0x0E;
    frame.raw = H("10 02 0F 0E E3 10 03");
    Outcome outcome;
    outcome.lead = "ack";
    outcome.error = 0;
    outcome.status1 = 0;
    outcome.executed = true;
    // The two chunks run together in the answer field with no separator, and their numbers, 0 and
    // 500, leave no mark between the bytes.
    outcome.chunks = {{0, H("06 16")}, {500, H("10 02 0F 0E 00 00 00 E3 10 03")}};
    const std::string line = FrameLogLine(1.5, frame, outcome, 9600);
    EXPECT_NE(std::string::npos, line.find(" raw=10020f0ee31003 answer=061610020f0e000000e31003"))
        << line;

    // Nothing sent (a request heard as noise): an empty answer field.
    Outcome silent;
    // Everything else keeps its default, which the log shows as lead=none and executed=0. The
    // answer field is still written when empty, so the order of the fields holds.
    silent.fault = "speed=19200";
    const std::string quiet = FrameLogLine(2.0, frame, silent, 9600);
    EXPECT_NE(std::string::npos,
              quiet.find(" lead=none executed=0 raw=10020f0ee31003 answer= fault=speed=19200"))
        << quiet;
}

} // namespace
} // namespace tavro_sim

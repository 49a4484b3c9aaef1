// One request and its answer: frames on the line, results, sequence,
// purge, and a hostile line.
#include <gtest/gtest.h>

#include "DriverFixture.h"

using Exchange = DriverOnScriptedPort;

TEST_F(Exchange, FirstRequestAndAnswerAsOnTheLine)
{
    port.QueueReply(
        ScriptedPort::Raw({0x06, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xE3, 0x10, 0x03}));
    EXPECT_EQ(drOk, driver.Feed());
    ASSERT_EQ(1u, port.Writes().size());
    EXPECT_EQ((Bytes{0x10, 0x02, 0x0F, 0x0E, 0xE3, 0x10, 0x03}), port.Writes()[0]);
    EXPECT_EQ(0, driver.AnswerLength());
    EXPECT_EQ(1, port.PurgeCount());

    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drOk, driver.Feed());
    EXPECT_EQ((Bytes{0x10, 0x02, 0x10, 0x10, 0x0E, 0xE2, 0x10, 0x03}), port.Writes()[1]);
}

TEST_F(Exchange, StuffedDataAndChecksumOnTheLine)
{
    WalkSequenceTo(0x1F);
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drOk, driver.CashIn(1000));
    EXPECT_EQ((Bytes{0x10, 0x02, 0x20, 0x10, 0x10, 0xE8, 0x03, 0x00, 0x00, 0xE5, 0x10, 0x03}),
              port.Writes().back());

    WalkSequenceTo(0xE1);
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drOk, driver.Feed());
    EXPECT_EQ((Bytes{0x10, 0x02, 0xE2, 0x0E, 0x10, 0x10, 0x10, 0x03}), port.Writes().back());
}

TEST_F(Exchange, OutOfPaperAnswer)
{
    port.QueueReply(
        ScriptedPort::Raw({0x06, 0x10, 0x02, 0x0F, 0x0E, 0x02, 0x00, 0x00, 0xE1, 0x10, 0x03}));
    EXPECT_EQ(drStatusFlags, driver.Feed());
    EXPECT_EQ(0x02, driver.StatusFlags()); // out of paper
    EXPECT_EQ(0, driver.ErrorCode());
}

namespace {

ScriptedPort::Reply Spoilt(void (*spoil)(ScriptedPort::ScriptedAnswer&))
{
    ScriptedPort::ScriptedAnswer shape;
    spoil(shape);
    return ScriptedPort::AnswerWith(shape);
}

struct OutcomeCase {
    const char* what;
    ScriptedPort::Reply reply;
    TavroDriverResult result;
    std::uint8_t statusFlags;
    std::uint8_t errorCode;
};

const OutcomeCase kOutcomes[] = {
    {"ACK and frame", ScriptedPort::Answer(), drOk, 0, 0},
    {"nothing at all", ScriptedPort::Silence(), drNoAnswer, 0, 0},
    {"NAK, then silence", ScriptedPort::Raw({0x15}), drIncompleteAnswer, 0, 0},
    {"ACK alone", ScriptedPort::Raw({0x06}), drIncompleteAnswer, 0, 0},
    {"frame cut short", Spoilt([](ScriptedPort::ScriptedAnswer& a) { a.cutTo = 9; }),
     drIncompleteAnswer, 0, 0},
    {"silence in the middle",
     ScriptedPort::Raw(
         {0x06, 0x10, 0x02, ScriptedPort::kSilence, 0x0E, 0x00, 0x00, 0x00, 0xE3, 0x10, 0x03}),
     drIncompleteAnswer, 0, 0},
    {"NAK lead", Spoilt([](ScriptedPort::ScriptedAnswer& a) { a.lead = 0x15; }), drNak, 0, 0},
    // The lead is the first byte that is not SYN: SYN bytes before it only
    // kept the exchange alive while the register worked.
    {"SYN before ACK", Spoilt([](ScriptedPort::ScriptedAnswer& a) {
         a.beforeLead = {0x16, 0x16};
     }),
     drOk, 0, 0},
    {"SYN before and after ACK", Spoilt([](ScriptedPort::ScriptedAnswer& a) {
         a.beforeLead = {0x16};
         a.afterLead = {0x16, 0x16};
     }),
     drOk, 0, 0},
    {"SYN before NAK", Spoilt([](ScriptedPort::ScriptedAnswer& a) {
         a.beforeLead = {0x16};
         a.lead = 0x15;
     }),
     drNak, 0, 0},
    // Only SYN before DLE STX: the register was busy and did not take the
    // request, however many there were.
    {"SYN lead right before the frame",
     Spoilt([](ScriptedPort::ScriptedAnswer& a) { a.lead = 0x16; }), drDeviceBusy, 0, 0},
    {"many SYN right before the frame", Spoilt([](ScriptedPort::ScriptedAnswer& a) {
         a.beforeLead.assign(2000, 0x16);
         a.lead = 0x16;
     }),
     drDeviceBusy, 0, 0},
    {"SYN before a frame with status", Spoilt([](ScriptedPort::ScriptedAnswer& a) {
         a.lead = 0x16;
         a.status1 = 0x02;
     }),
     drStatusFlags, 0x02, 0},

    {"SYN after ACK", Spoilt([](ScriptedPort::ScriptedAnswer& a) {
         a.afterLead = {0x16, 0x16, 0x16};
     }),
     drOk, 0, 0},
    {"other lead", Spoilt([](ScriptedPort::ScriptedAnswer& a) { a.lead = 0x41; }), drBadAnswerStart,
     0, 0},
    {"garbage before the lead", Spoilt([](ScriptedPort::ScriptedAnswer& a) {
         a.beforeLead = {0x41, 0x42};
     }),
     drChecksumError, 0, 0},
    {"sequence differs", Spoilt([](ScriptedPort::ScriptedAnswer& a) { a.sequenceDelta = 1; }),
     drSequenceMismatch, 0, 0},
    {"command differs", Spoilt([](ScriptedPort::ScriptedAnswer& a) { a.commandDelta = 1; }),
     drCommandMismatch, 0, 0},
    {"checksum wrong", Spoilt([](ScriptedPort::ScriptedAnswer& a) { a.checksumDelta = 1; }),
     drChecksumError, 0, 0},
    {"checksum wrong beats NAK", Spoilt([](ScriptedPort::ScriptedAnswer& a) {
         a.checksumDelta = 1;
         a.lead = 0x15;
     }),
     drChecksumError, 0, 0},
    {"device error", ScriptedPort::Answer({}, 0x00, 31), drDeviceError, 0, 31},
    {"device error with status", ScriptedPort::Answer({}, 0x80, 5), drDeviceError, 0x80, 5},
    {"status flags", ScriptedPort::Answer({}, 0x80, 0), drStatusFlags, 0x80, 0},
    {"status beats NAK", Spoilt([](ScriptedPort::ScriptedAnswer& a) {
         a.status1 = 0x01;
         a.lead = 0x15;
     }),
     drStatusFlags, 0x01, 0},
};

} // namespace

TEST_F(Exchange, EveryOutcomeGivesItsResult)
{
    for (const OutcomeCase& c : kOutcomes) {
        SCOPED_TRACE(c.what);
        port.QueueReply(c.reply);
        EXPECT_EQ(c.result, driver.Feed());
        EXPECT_EQ(c.statusFlags, driver.StatusFlags());
        EXPECT_EQ(c.errorCode, driver.ErrorCode());
    }
}

// What a caller learnt of the register holds while the line stays the
// same: faults of the line and new connections are counted, the
// register's own answers (a refusal among them) are not.
TEST_F(Exchange, LineFaultsAndConnectionsAreCounted)
{
    EXPECT_EQ(1u, driver.Connections());
    port.QueueReply(ScriptedPort::Answer());
    port.QueueReply(ScriptedPort::Answer({}, 0x00, 24));
    port.QueueReply(ScriptedPort::Answer({}, 0x02, 0));
    EXPECT_EQ(drOk, driver.Feed());
    EXPECT_EQ(drDeviceError, driver.Feed());
    EXPECT_EQ(drStatusFlags, driver.Feed());
    EXPECT_EQ(0u, driver.LineFaults());
    port.QueueReply(Spoilt([](ScriptedPort::ScriptedAnswer& a) { a.checksumDelta = 1; }));
    EXPECT_EQ(drChecksumError, driver.Feed());
    port.failWrite = true;
    EXPECT_EQ(drWriteFailed, driver.Feed());
    port.failWrite = false;
    EXPECT_EQ(2u, driver.LineFaults());
    ASSERT_EQ(drOk, driver.ClosePort());
    ASSERT_EQ(drOk, driver.OpenPort(3, 9600));
    EXPECT_EQ(2u, driver.Connections());
}

TEST_F(Exchange, AFrameWithoutLeadHasNoAnswerStart)
{
    port.QueueReply(
        ScriptedPort::Raw({0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xE3, 0x10, 0x03}));
    EXPECT_EQ(drBadAnswerStart, driver.Feed());
}

TEST_F(Exchange, WriteFailures)
{
    port.failWrite = true;
    EXPECT_EQ(drWriteFailed, driver.Feed());
    port.failWrite = false;
    port.shortWrite = true;
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drWriteFailed, driver.Feed());
}

// An earlier request's answer that came late, after the purge, lands in
// this request's read: whole and sound, it is passed over and the read goes
// on for this request's own, within the byte wait. Nothing of it reaches
// the status bytes. An answer further back, or ahead, stays a mismatch.
TEST_F(Exchange, AnEarlierRequestsLateAnswerIsPassedOver)
{
    struct Case {
        const char* what;
        std::uint8_t before; // SequenceNumber() before the request
        std::uint8_t late;   // the sequence of the answer that comes first
        bool ownFollows;
        TavroDriverResult result;
    };
    const Case cases[] = {
        {"the previous request's, then its own", 0x20, 0x20, true, drOk},
        {"four requests back, then its own", 0x20, 0x1D, true, drOk},
        {"across the wrap from 254 to 1", 254, 254, true, drOk},
        {"the previous request's alone", 0x20, 0x20, false, drNoAnswer},
        {"five requests back", 0x20, 0x1C, true, drSequenceMismatch},
        {"a later sequence", 0x20, 0x22, true, drSequenceMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkSequenceTo(c.before);
        port.SetResponder([&c](const ScriptedPort::Request& r) {
            std::vector<int> steps;
            for (std::uint8_t b :
                 ScriptedPort::EncodeAnswer(ScriptedPort::ACK, c.late, 0x0D, 0x80, 0x05, 0x01, {}))
                steps.push_back(b);
            if (c.ownFollows)
                for (std::uint8_t b : ScriptedPort::EncodeAnswer(ScriptedPort::ACK, r.sequence,
                                                                 r.command, 0, 0, 0, {0x42}))
                    steps.push_back(b);
            return ScriptedPort::Raw(steps);
        });
        EXPECT_EQ(c.result, driver.Feed());
        EXPECT_EQ(0, driver.StatusFlags());
        EXPECT_EQ(0, driver.ErrorCode());
        EXPECT_EQ(c.result == drOk ? 1 : 0, driver.AnswerLength());
    }
}

TEST_F(Exchange, StatusBytesAndDataAreClearedByTheNextRequest)
{
    port.QueueReply(ScriptedPort::Answer({0xAB, 0xCD}, 0x02, 0x07, 0x09));
    EXPECT_EQ(drDeviceError, driver.Feed());
    EXPECT_EQ(0x02, driver.StatusFlags());
    EXPECT_EQ(0x07, driver.ErrorCode());
    EXPECT_EQ(0x09, driver.ExtraStatus());
    ASSERT_EQ(2, driver.AnswerLength());
    EXPECT_EQ(0xAB, driver.AnswerData()[0]);

    EXPECT_EQ(drNoAnswer, driver.Feed());
    EXPECT_EQ(0, driver.StatusFlags());
    EXPECT_EQ(0, driver.ErrorCode());
    EXPECT_EQ(0, driver.ExtraStatus());
    EXPECT_EQ(0, driver.AnswerLength());
}

TEST_F(Exchange, AnswerDataWithStuffedDleAndChecksum)
{
    // 10 10 03 inside the data must not end the read; a checksum of 0x10
    // arrives doubled.
    port.SetResponder([](const ScriptedPort::Request& r) {
        const std::uint8_t filler =
            static_cast<std::uint8_t>(0xF0 - r.sequence - r.command - 0x10 - 0x03 - 0x10);
        return ScriptedPort::Answer(Bytes{0x10, 0x03, 0x10, filler});
    });
    EXPECT_EQ(drOk, driver.Feed());
    ASSERT_EQ(4, driver.AnswerLength());
    EXPECT_EQ(0x10, driver.AnswerData()[0]);
    EXPECT_EQ(0x03, driver.AnswerData()[1]);
    EXPECT_EQ(0x10, driver.AnswerData()[2]);
    // the responder really produced a doubled checksum
    const Bytes line = ScriptedPort::EncodeAnswer(0x06, 0x0F, 0x0E, 0, 0, 0,
                                                  {0x10, 0x03, 0x10, driver.AnswerData()[3]});
    EXPECT_EQ((Bytes{0x10, 0x10, 0x10, 0x03}), Bytes(line.end() - 4, line.end()));
}

TEST_F(Exchange, SequenceRunsFrom15AndSkips0And255)
{
    port.SetResponder([](const ScriptedPort::Request&) { return ScriptedPort::Answer(); });
    ASSERT_EQ(drOk, driver.Feed());
    EXPECT_EQ(15, LastRequest().sequence);
    WalkSequenceTo(253);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(drOk, driver.Feed());
        seen.push_back(LastRequest().sequence);
    }
    EXPECT_EQ((std::vector<int>{254, 1, 2}), seen);
}

TEST_F(Exchange, SequenceSurvivesCloseAndReopen)
{
    port.QueueReply(ScriptedPort::Answer());
    ASSERT_EQ(drOk, driver.Feed());
    ASSERT_EQ(drOk, driver.ClosePort());
    EXPECT_EQ(drPortNotOpen, driver.Feed()); // does not move the sequence
    ASSERT_EQ(drOk, driver.OpenPort(3, 9600));
    port.QueueReply(ScriptedPort::Answer());
    ASSERT_EQ(drOk, driver.Feed());
    EXPECT_EQ(16, LastRequest().sequence);
}

TEST_F(Exchange, PurgeDropsLateBytesBeforeEachRequest)
{
    // garbage after a good answer stays on the line until the next request
    port.QueueReply(ScriptedPort::Raw(
        {0x06, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0x00, 0xE3, 0x10, 0x03, 0x15, 0x41, 0x10}));
    EXPECT_EQ(drOk, driver.Feed());
    EXPECT_EQ(3u, port.PendingInput());
    port.Inject({0x16, 0x15, 0x10, 0x03});
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drOk, driver.Feed());
    EXPECT_EQ(2, port.PurgeCount());
}

TEST_F(Exchange, HostileLineEndsWithinTheBuffer)
{
    struct Case {
        const char* what;
        ScriptedPort::Reply reply;
    };
    ScriptedPort::Reply endlessDle = ScriptedPort::Raw({0x06, 0x10, 0x02});
    endlessDle.endless = 0x10;
    ScriptedPort::Reply endlessData = ScriptedPort::Raw({0x06, 0x10, 0x02});
    endlessData.endless = 0x16; // inside a frame 0x16 is data, not keep-alive
    std::vector<int> flood(2000, 0x41);
    const Case cases[] = {
        {"endless DLE", endlessDle},
        {"endless 0x16 inside the frame", endlessData},
        {"2000 bytes without an end", ScriptedPort::Raw(flood)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = port.BytesRead();
        port.QueueReply(c.reply);
        EXPECT_EQ(drIncompleteAnswer, driver.Feed());
        EXPECT_EQ(1024u, port.BytesRead() - before);
        EXPECT_EQ(0, driver.AnswerLength());
    }
    // and the line is usable again
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drOk, driver.Feed());
}

// Keep-alive SYN bytes, before the lead or between it and the frame, never
// fill the answer buffer: a long job kept alive densely is read whole.
TEST_F(Exchange, DenseKeepAliveBeyondTheBufferIsReadWhole)
{
    ScriptedPort::ScriptedAnswer shape;
    shape.data = {0x01, 0x16, 0x16, 0x02}; // 0x16 in the data stays data
    const struct {
        const char* what;
        std::size_t before, after;
    } cases[] = {
        {"before the ACK", 1500, 0},
        {"after the ACK", 0, 1500},
        {"on both sides", 1100, 1100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shape.beforeLead.assign(c.before, ScriptedPort::SYN);
        shape.afterLead.assign(c.after, ScriptedPort::SYN);
        port.QueueReply(ScriptedPort::AnswerWith(shape));
        const std::size_t before = port.BytesRead();
        EXPECT_EQ(drOk, driver.Feed());
        EXPECT_GE(port.BytesRead() - before, c.before + c.after + 15);
        ASSERT_EQ(4, driver.AnswerLength());
        EXPECT_EQ((Bytes{0x01, 0x16, 0x16, 0x02}), driver.AnswerData());
        EXPECT_EQ(0u, port.PendingInput());
    }
}

// A register that keeps the exchange alive for ever is given up on after
// the longest job it can have, with a result that says how far it got; the
// next request is answered by its own answer.
TEST_F(Exchange, EndlessKeepAliveEndsAtTheBound)
{
    port.byteMs = 10; // a SYN every 10 ms
    struct Case {
        const char* what;
        std::vector<int> start;
        TavroDriverResult result;
    };
    const Case cases[] = {
        {"nothing but SYN: never taken up", {}, drDeviceBusy},
        {"ACK, then SYN: taken up, never answered", {0x06}, drIncompleteAnswer},
        {"SYN, ACK, then SYN", {0x16, 0x16, 0x06, 0x16}, drIncompleteAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPort::Reply reply = ScriptedPort::Raw(c.start);
        reply.endless = ScriptedPort::SYN;
        port.QueueReply(reply);
        const std::uint64_t start = port.Milliseconds();
        EXPECT_EQ(c.result, driver.Feed());
        const std::uint64_t took = port.Milliseconds() - start;
        EXPECT_GE(took, TTavroDriver::kKeepAliveLimitMs);
        EXPECT_LT(took, TTavroDriver::kKeepAliveLimitMs + 100);
        EXPECT_EQ(0, driver.AnswerLength());
        EXPECT_EQ(0, driver.StatusFlags());

        port.QueueReply(ScriptedPort::Answer({0x42}));
        EXPECT_EQ(drOk, driver.Feed());
        ASSERT_EQ(1, driver.AnswerLength());
        EXPECT_EQ(0x42, driver.AnswerData()[0]);
    }
}

// The bound is on the whole exchange, not on each byte: a job kept alive
// to just short of it is still answered.
TEST_F(Exchange, KeepAliveJustShortOfTheBoundIsAnswered)
{
    port.byteMs = 10;
    ScriptedPort::ScriptedAnswer shape;
    shape.afterLead.assign(TTavroDriver::kKeepAliveLimitMs / 10 - 100, ScriptedPort::SYN);
    port.QueueReply(ScriptedPort::AnswerWith(shape));
    EXPECT_EQ(drOk, driver.Feed());
    EXPECT_EQ(0u, port.PendingInput());
}

TEST_F(Exchange, OversizeAnswerDataIsNotTaken)
{
    port.QueueReply(ScriptedPort::Answer(Bytes(255, 0x41)));
    EXPECT_EQ(drOk, driver.Feed());
    EXPECT_EQ(255, driver.AnswerLength());

    port.QueueReply(ScriptedPort::Answer(Bytes(300, 0x42), 0x02, 0x03));
    EXPECT_EQ(drIncompleteAnswer, driver.Feed());
    EXPECT_EQ(0, driver.AnswerLength());
    EXPECT_EQ(0, driver.StatusFlags());
    EXPECT_TRUE(driver.AnswerData().empty()); // the old bytes are nobody's
}

// An answer without this request's sequence, command and status bytes
// proves nothing: for a command that prints (Feed), moves money or closes a
// receipt it is a protocol fault; only the customer display and the drawer
// take it as done.
TEST_F(Exchange, ShortCompleteFrames)
{
    struct Case {
        std::vector<int> raw;
        TavroDriverResult result;  // to Feed
        TavroDriverResult display; // to DisplayText
    };
    const Case cases[] = {
        {{0x10, 0x10, 0x03}, drBadAnswerStart, drBadAnswerStart},
        // an ACK with an empty frame
        {{0x06, 0x10, 0x10, 0x03}, drIncompleteAnswer, drOk},
        {{0x15, 0x10, 0x10, 0x03}, drNak, drNak},
        {{0x16, 0x16, 0x10, 0x10, 0x03}, drBadAnswerStart, drBadAnswerStart},
        {{0x06, 0x00, 0x10, 0x10, 0x03}, drIncompleteAnswer, drIncompleteAnswer},
        {{0x06, 0x10, 0x02, 0x00, 0x10, 0x03}, drIncompleteAnswer, drOk},
        {{0x06, 0x10, 0x02, 0x00, 0x00, 0x00, 0x10, 0x03}, drIncompleteAnswer, drOk},
        {{0x06, 0x10, 0x02, 0x01, 0x10, 0x03}, drChecksumError, drChecksumError},
        // sequence and command, but no room for the status bytes
        {{0x06, 0x10, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0xE3, 0x10, 0x03}, drIncompleteAnswer, drOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.raw.size() << " bytes");
        port.QueueReply(ScriptedPort::Raw(c.raw));
        EXPECT_EQ(c.result, driver.Feed());
        EXPECT_EQ(0, driver.AnswerLength());
        EXPECT_EQ(0, driver.StatusFlags());
        port.QueueReply(ScriptedPort::Raw(c.raw));
        EXPECT_EQ(c.display, driver.DisplayText(true, "x", false));
    }
}

// A line that echoes what the till sends hands the request back first: its
// data must not read as the register's status bytes, nor the echo as done.
TEST_F(Exchange, EchoedRequestIsNoAnswer)
{
    port.SetResponder([](const ScriptedPort::Request& request) {
        const std::vector<std::uint8_t> frame =
            ScriptedPort::EncodeRequest(request.sequence, request.command, request.data);
        return ScriptedPort::Raw(std::vector<int>(frame.begin(), frame.end()));
    });
    // 0 and 0x01000000 echo as status bytes 0 0 0, 256 as an error byte 1.
    const std::int32_t sums[] = {0, 256, 0x01000000, 2500};
    for (std::int32_t sum : sums) {
        SCOPED_TRACE(sum);
        EXPECT_EQ(drBadAnswerStart, driver.CashIn(sum));
        EXPECT_EQ(0, driver.ErrorCode());
        EXPECT_EQ(0, driver.StatusFlags());
    }
}

TEST_F(Exchange, RequestDataBeyondTheLimitIsRefused)
{
    const Bytes data(TTavroDriver::kMaxRequestData + 1, 0);
    EXPECT_EQ(drBadParameter, driver.SendCommand(0x0E, data.data(), data.size()));
    EXPECT_EQ(drBadParameter, driver.SendCommand(0x0E, nullptr, 1));
    EXPECT_TRUE(port.Writes().empty());
    EXPECT_EQ(14, driver.SequenceNumber());
}

// A frame cut at any point, also between a stuffed 10 10 and the 03 after
// it, is never taken for an answer, and leaves no status or data behind.
TEST_F(Exchange, EveryCutOfAnAnswerIsIncomplete)
{
    ScriptedPort::ScriptedAnswer shape;
    shape.status1 = 0x02;
    shape.data = {0x41, 0x10, 0x03, 0x42};
    const std::size_t whole =
        ScriptedPort::EncodeAnswer(shape.lead, 0, 0, shape.status1, 0, 0, shape.data).size();
    for (std::size_t cut = 1; cut < whole; ++cut) {
        SCOPED_TRACE(testing::Message() << cut << " of " << whole << " bytes");
        shape.cutTo = cut;
        port.QueueReply(ScriptedPort::AnswerWith(shape));
        EXPECT_EQ(drIncompleteAnswer, driver.Feed());
        EXPECT_EQ(0, driver.StatusFlags());
        EXPECT_EQ(0, driver.AnswerLength());
    }
    shape.cutTo.reset();
    const std::size_t before = port.BytesRead();
    port.QueueReply(ScriptedPort::AnswerWith(shape));
    EXPECT_EQ(drStatusFlags, driver.Feed());
    EXPECT_EQ(whole, port.BytesRead() - before);
    EXPECT_EQ(4, driver.AnswerLength());
}

// Random line noise, half-frames, frames with wrong bytes and floods: every
// exchange reads at most the buffer's worth, ends with an exchange result,
// and a failed answer never leaves status bytes or data that look like a
// register's answer.
TEST_F(Exchange, HostileLineNeverLeavesStaleOrOversizeData)
{
    std::uint32_t seed = 2026;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const int alphabet[] = {
        0x10, 0x02, 0x03, 0x06, 0x15, 0x16, 0x0F, 0x00, 0xFF, 0x41, ScriptedPort::kSilence};
    port.SetResponder([&](const ScriptedPort::Request& request) {
        std::vector<int> steps;
        if (next() % 2) {
            // a frame of the right sequence, maybe spoilt below
            Bytes data(next() % 3 == 0 ? next() % 400 : next() % 8, 0x10);
            for (auto& b : data) b = static_cast<std::uint8_t>(next() % 2 ? 0x10 : next());
            const Bytes frame = ScriptedPort::EncodeAnswer(
                static_cast<std::uint8_t>(next() % 4 ? 0x06 : 0x15), request.sequence,
                request.command, static_cast<std::uint8_t>(next() % 3 ? 0 : 0x80),
                static_cast<std::uint8_t>(next() % 3 ? 0 : 7), 0, data, next() % 4 ? 0 : 1);
            steps.assign(frame.begin(), frame.end());
            if (next() % 3 == 0) steps.resize(next() % (steps.size() + 1));
        }
        const std::size_t noise = next() % 5 == 0 ? 1100 : next() % 30;
        for (std::size_t i = 0; i < noise; ++i)
            steps.insert(next() % 2 ? steps.end() : steps.begin(),
                         alphabet[next() % (sizeof alphabet / sizeof alphabet[0])]);
        ScriptedPort::Reply reply = ScriptedPort::Raw(steps);
        if (next() % 10 == 0) reply.endless = 0x16;
        return reply;
    });
    // Endless SYN ends at the bound on the exchange; slow bytes get there
    // in fewer reads.
    port.byteMs = 1000;
    int answered = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        const std::uint64_t start = port.Milliseconds();
        const TavroDriverResult result = driver.Feed();
        ASSERT_LE(port.Milliseconds() - start,
                  TTavroDriver::kKeepAliveLimitMs + port.byteMs + kTavroByteTimeoutMs);
        switch (result) {
            case drOk:
            case drNak:
            case drDeviceBusy:
            case drBadAnswerStart:
            case drDeviceError:
            case drStatusFlags: ++answered; break;
            case drNoAnswer:
            case drIncompleteAnswer:
            case drChecksumError:
            case drSequenceMismatch:
            case drCommandMismatch:
                ASSERT_EQ(0, driver.AnswerLength());
                ASSERT_EQ(0, driver.StatusFlags());
                ASSERT_EQ(0, driver.ErrorCode());
                ASSERT_EQ(0, driver.ExtraStatus());
                break;
            default: FAIL() << "not an exchange result: " << int(result);
        }
    }
    EXPECT_GT(answered, 0); // the script does reach the answer paths
}

// The buffer bounds the read even when the frame would have ended on its
// very last byte; one byte shorter, the frame is read whole (the bytes
// before its lead then spoil its checksum).
TEST_F(Exchange, AFrameEndingOnTheLastBufferByteIsCut)
{
    // sequence 0x21, command 0x0E: nothing in the frame is stuffed
    const std::size_t frame = ScriptedPort::EncodeAnswer(0x06, 0x21, 0x0E, 0, 0, 0, {}).size();
    ASSERT_EQ(11u, frame);
    for (std::size_t total : {TTavroDriver::kAnswerCapacity - 1, TTavroDriver::kAnswerCapacity}) {
        SCOPED_TRACE(total);
        WalkSequenceTo(0x20);
        ScriptedPort::ScriptedAnswer shape;
        shape.beforeLead.assign(total - frame, 0x41);
        port.QueueReply(ScriptedPort::AnswerWith(shape));
        const std::size_t before = port.BytesRead();
        EXPECT_EQ(total < TTavroDriver::kAnswerCapacity ? drChecksumError : drIncompleteAnswer,
                  driver.Feed());
        EXPECT_EQ(total, port.BytesRead() - before);
    }
}

/*
 * Drives a Session with request bytes and checks what it sends back and whether the register acted
 * on them. A request goes byte by byte through a RequestReader, the resulting frame goes to
 * Session::OnFrame, and the returned chunks are joined by Listen and decoded by Unstuff. Faults
 * enter as text: ParseFault fills a rule, and FaultSet::Add must run before OnFrame for it to
 * shape that answer. Cash in the register serves as the independent proof that a request ran. Two
 * tests exercise only the fault rules, and one only the stuffing of a frame.
 */
#include <cctype>

#include "register_fixture.h"
#include "session.h"

namespace tavro_sim {
namespace {

// What a driver would make of the bytes: lead byte, then the frame.
struct Heard {
    std::vector<std::uint8_t> lead; // bytes before DLE STX
    Bytes frame;                    // from DLE STX on
    // Counts from the second lead byte on, whatever the first one was: SYN SYN ACK gives 1.
    int synsAfterLead = 0;
};

// Chunk boundaries carry no meaning here, so the chunks are joined before the split. Without a DLE
// STX pair everything lands in lead and frame stays empty.
Heard Listen(const Outcome& out)
{
    Bytes all;
    for (const Chunk& c : out.chunks) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    Heard h;
    std::size_t i = 0;
    while (i < all.size() && !(all[i] == kDle && i + 1 < all.size() && all[i + 1] == kStx))
        h.lead.push_back(all[i++]);
    h.frame.assign(all.begin() + static_cast<long>(i), all.end());
    for (std::size_t k = 1; k < h.lead.size(); ++k) h.synsAfterLead += h.lead[k] == kSyn;
    return h;
}

// Unstuffs DLE STX body checksum DLE ETX; false when it is not a whole frame.
bool Unstuff(const Bytes& frame, Bytes& body)
{
    // The first two bytes are not compared with DLE STX; Listen has already cut the frame there.
    // The checksum stays in body as its last byte.
    body.clear();
    if (frame.size() < 4 || frame[frame.size() - 2] != kDle || frame.back() != kEtx) return false;
    // Stops before the closing DLE ETX and drops the second DLE of a doubled pair. In 10 02 41 10
    // 10 10 03, i takes 2 and 3, skips 4 and ends at 5, which leaves 41 10.
    for (std::size_t i = 2; i + 2 < frame.size(); ++i) {
        body.push_back(frame[i]);
        if (frame[i] == kDle) ++i;
    }
    return true;
}

struct FaultCase {
    const char* text;
    std::uint8_t lead;
    bool executed;
    const char* check; // whole, checksum, seq, cmd, truncated, oversize, none
    // Expected error byte of the answer; -1 leaves it unchecked.
    int error;
};

const FaultCase kFaults[] = {
    {"nak", kNak, false, "whole", 0},
    {"busy", kSyn, false, "whole", 0},
    {"silence", 0, false, "none", -1},
    {"badchecksum", kAck, true, "checksum", 0},
    {"badseq", kAck, true, "seq", 0},
    {"badcmd", kAck, true, "cmd", 0},
    {"truncated", kAck, true, "truncated", 0},
    {"oversize", kAck, true, "oversize", 0},
    {"oversize=300", kAck, true, "oversize300", 0},
    {"error=21", kAck, false, "whole", 21},
    {"status=0x02", kAck, true, "whole", 0},
    {"error=16 status=0x80", kAck, false, "whole", 16},
    {"slow=1000", kAck, true, "whole", 0},
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, ShapeTheAnswerAndDecideWhetherTheRequestRuns)
{
    const FaultCase& c = GetParam();
    Tape tape;
    Register reg(RegisterSettings{}, tape, FixedNow);
    FaultSet faults;
    Session session(reg, faults, 300);
    FaultRule rule;
    std::string why;
    ASSERT_TRUE(ParseFault(c.text, rule, why)) << why;
    faults.Add(rule);

    RequestReader reader;
    std::optional<ReceivedFrame> frame;
    Bytes cashIn;
    // A cash-in of 500, so the cash total shows whether the request was executed.
    PutLe32(cashIn, 500);
    for (std::uint8_t b : RequestFrame(0x20, 0x10, cashIn))
        if (auto r = reader.Feed(b)) frame = r;
    ASSERT_TRUE(frame && frame->valid);
    Outcome out = session.OnFrame(*frame);

    EXPECT_EQ(out.executed, c.executed);
    EXPECT_EQ(reg.State().cash, c.executed ? 500 : 0);
    Heard h = Listen(out);
    std::string check = c.check;
    // Silence must return here, because the checks below index the first lead byte.
    if (check == "none") {
        EXPECT_TRUE(out.chunks.empty());
        return;
    }
    ASSERT_FALSE(h.lead.empty());
    EXPECT_EQ(h.lead[0], c.lead);
    Bytes body;
    bool whole = Unstuff(h.frame, body);
    if (check == "truncated") {
        EXPECT_FALSE(whole);
        return;
    }
    ASSERT_TRUE(whole);
    ASSERT_GE(body.size(), 6u);
    // The checksum byte makes the whole body add up to 0 modulo 256, so it is summed along with
    // the rest.
    std::uint8_t sum = 0;
    for (std::uint8_t b : body) sum = static_cast<std::uint8_t>(sum + b);
    // Each comparison works both ways: the named fault must spoil its own field, and the other
    // rows must leave that field right.
    EXPECT_EQ(sum == 0, check != "checksum");
    EXPECT_EQ(body[0] == 0x20, check != "seq");
    EXPECT_EQ(body[1] == 0x10, check != "cmd");
    if (c.error >= 0) {
        EXPECT_EQ(body[3], c.error);
    }
    if (std::string(c.text).find("status") != std::string::npos) {
        EXPECT_NE(body[2], 0);
    }
    if (check == "oversize") {
        EXPECT_GT(h.frame.size(), kMaxRawFrame);
    }
    // The six bytes taken off are the answer's fixed part with its checksum, so 300 bytes of data
    // make a body of 306.
    if (check == "oversize300") {
        EXPECT_LT(h.frame.size(), kMaxRawFrame);
        EXPECT_EQ(body.size() - 6, 300u);
    }
    // A prefix test: rfind from position 0 can match only at the start. With the session's spacing
    // of 300 ms, a wait of 1000 ms needs at least three SYN bytes.
    if (std::string(c.text).rfind("slow", 0) == 0) {
        EXPECT_GE(h.synsAfterLead, 3) << "SYN bytes keep the line alive after the ACK";
        int waited = 0;
        for (const Chunk& ch : out.chunks) {
            EXPECT_LE(ch.delayMs, 300) << "no gap may reach the reader's time-out";
            waited += ch.delayMs;
        }
        EXPECT_GE(waited, 1000);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must differ:
// "error=16 status=0x80" becomes error_16_status_0x80. The cast matters because isalnum is
// undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Rows, Faults, ::testing::ValuesIn(kFaults), [](const auto& info) {
    std::string n = info.param.text;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(FaultScope, CountAndCommandFilterDecideWhichRequestsAreHit)
{
    FaultSet faults;
    FaultRule rule;
    std::string why;
    ASSERT_TRUE(ParseFault("nak cmd=0x09 count=2", rule, why)) << why;
    faults.Add(rule);
    EXPECT_FALSE(faults.Take(0x00)) << "other commands pass";
    EXPECT_TRUE(faults.Take(0x09));
    EXPECT_TRUE(faults.Take(0x09));
    EXPECT_FALSE(faults.Take(0x09)) << "used up after two";
    // The rule object is reused, so the hits on 0x00 below also show that the earlier cmd=0x09
    // filter does not carry over.
    ASSERT_TRUE(ParseFault("busy count=always", rule, why));
    faults.Add(rule);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(faults.Take(0x00));
    faults.Clear();
    EXPECT_FALSE(faults.Take(0x00));
    ASSERT_TRUE(ParseFault("error=2 status=0x02 cmd=0x12 skip=1", rule, why)) << why;
    faults.Add(rule);
    EXPECT_FALSE(faults.Take(0x00)) << "other commands do not count";
    EXPECT_FALSE(faults.Take(0x12)) << "the first item passes";
    EXPECT_TRUE(faults.Take(0x12)) << "the second is hit";
    EXPECT_FALSE(faults.Take(0x12));
}

TEST(FaultScope, BadSpecsAreRefusedWithAReason)
{
    for (const char* text :
         {"", "bogus", "error=300", "cmd=0x09", "count=0 nak", "nak busy", "oversize=0", "nak=3",
          "synlead=0", "synlead=x", "syn", "syn=-1", "nak skip=0", "nak skip=x"}) {
        FaultRule rule;
        // Declared inside the loop, so a reason left by an earlier spec cannot satisfy the check.
        std::string why;
        EXPECT_FALSE(ParseFault(text, rule, why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

TEST(Session, RefusesADamagedRequestWithNakAndIgnoresGarbage)
{
    Tape tape;
    Register reg(RegisterSettings{}, tape, FixedNow);
    FaultSet faults;
    Session session(reg, faults, 500);
    RequestReader reader;
    std::vector<ReceivedFrame> records;
    Bytes wire = {0x41, 0x42};
    Bytes bad = RequestFrame(0x0F, 0x0E, {});
    // The third byte from the end is the last one before DLE ETX, part of the checksum. Sequence
    // and command stay intact, so the NAK's frame can still echo them.
    bad[bad.size() - 3] ^= 1;
    wire.insert(wire.end(), bad.begin(), bad.end());
    for (std::uint8_t b : wire)
        if (auto r = reader.Feed(b)) records.push_back(*r);
    // The two stray bytes come out as one record of their own, ahead of the damaged frame.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(session.OnFrame(records[0]).chunks.empty()) << "garbage gets no answer";
    Outcome nak = session.OnFrame(records[1]);
    Heard h = Listen(nak);
    ASSERT_EQ(h.lead.size(), 1u);
    EXPECT_EQ(h.lead[0], kNak);
    Bytes body;
    ASSERT_TRUE(Unstuff(h.frame, body));
    EXPECT_EQ(body[0], 0x0F);
    EXPECT_EQ(body[1], 0x0E);
}

TEST(Session, ReportAnswersAreKeptAliveWithSynAfterTheAck)
{
    Tape tape;
    RegisterSettings settings;
    settings.reportMs = 4000; // longer than the driver's 3000 ms per byte
    Register reg(settings, tape, FixedNow);
    FaultSet faults;
    Session session(reg, faults, 1000);
    RequestReader reader;
    std::optional<ReceivedFrame> frame;
    for (std::uint8_t b : RequestFrame(0x30, 0x09, {0, 0}))
        if (auto r = reader.Feed(b)) frame = r;
    ASSERT_TRUE(frame);
    Outcome out = session.OnFrame(*frame);
    Heard h = Listen(out);
    ASSERT_FALSE(h.lead.empty());
    EXPECT_EQ(h.lead[0], kAck) << "the first byte decides; a SYN there would mean busy";
    // 4000 ms of report at a spacing of 1000 ms gives four SYN bytes.
    EXPECT_EQ(h.synsAfterLead, 4);
    for (const Chunk& c : out.chunks) EXPECT_LT(c.delayMs, 3000);
}

// Keep-alive shapes: SYN bytes before the lead (the request still runs,
// the lead after them is ACK) and after it, at the spacing the fault asks.
TEST(Session, SynBytesAroundTheLeadAtTheAskedSpacing)
{
    struct Case {
        const char* text;
        int before;  // SYN bytes before the ACK
        int after;   // and after it
        int spacing; // most ms before any chunk
        int waitedAtLeast;
    };
    // Counts follow from time over spacing: slow=11000 with syn=10 gives 11000 / 10 = 1100 SYN
    // bytes after the ACK.
    const Case cases[] = {
        {"synlead", 3, 0, 500, 1500}, // at the simulator's own spacing
        {"synlead=5 syn=10", 5, 0, 10, 50},
        {"synlead=1100 syn=10", 1100, 0, 10, 11000},
        {"slow=11000 syn=10", 0, 1100, 10, 11000},
        {"synlead=2 syn=0 slow=1000", 2, 2, 500, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Tape tape;
        Register reg(RegisterSettings{}, tape, FixedNow);
        FaultSet faults;
        Session session(reg, faults, 500);
        FaultRule rule;
        std::string why;
        ASSERT_TRUE(ParseFault(c.text, rule, why)) << why;
        faults.Add(rule);
        RequestReader reader;
        std::optional<ReceivedFrame> frame;
        Bytes cashIn;
        PutLe32(cashIn, 500);
        for (std::uint8_t b : RequestFrame(0x20, 0x10, cashIn))
            if (auto r = reader.Feed(b)) frame = r;
        ASSERT_TRUE(frame && frame->valid);
        const Outcome out = session.OnFrame(*frame);
        EXPECT_TRUE(out.executed);
        EXPECT_EQ(reg.State().cash, 500);
        EXPECT_EQ(out.lead, "ack");

        const Heard h = Listen(out);
        int before = 0;
        while (before < static_cast<int>(h.lead.size()) && h.lead[before] == kSyn) ++before;
        EXPECT_EQ(before, c.before);
        // Guards the index below: a lead made only of SYN bytes would leave before one past the
        // end.
        ASSERT_LT(before, static_cast<int>(h.lead.size()));
        EXPECT_EQ(h.lead[before], kAck);
        // What remains after the leading SYN bytes and the ACK: a lead of five bytes with two
        // before leaves 5 - 2 - 1 = 2.
        EXPECT_EQ(static_cast<int>(h.lead.size()) - before - 1, c.after);
        Bytes body;
        EXPECT_TRUE(Unstuff(h.frame, body));
        int waited = 0;
        for (const Chunk& ch : out.chunks) {
            EXPECT_LE(ch.delayMs, c.spacing);
            waited += ch.delayMs;
        }
        EXPECT_GE(waited, c.waitedAtLeast);
    }
}

TEST(Session, BadChecksumFrameStaysWellStuffedWhenTheChecksumIsDle)
{
    // A body whose right checksum is 0x11, so the wrong one is 0x10 and doubled.
    Bytes body{0x01, 0x00, 0x00, 0x00, 0x00};
    // Gives 0xEE. The body then sums to 0xEF, and 0x100 - 0xEF is the wanted 0x11.
    body.push_back(static_cast<std::uint8_t>(0x100 - 0x11 - 0x01));
    ASSERT_EQ(Checksum(body), 0x11);
    Bytes frame = StuffedFrameWithChecksum(body, 0x10);
    Bytes back;
    ASSERT_TRUE(Unstuff(frame, back));
    EXPECT_EQ(back.back(), 0x10);
    // The extra byte is the doubled DLE; a checksum of 0x11 needs no stuffing.
    EXPECT_EQ(frame.size(), StuffedFrame(body).size() + 1);
}

} // namespace
} // namespace tavro_sim

#include "session.h"

namespace tavro_sim {

Bytes StuffedFrameWithChecksum(const Bytes& body, std::uint8_t checksum)
{
    Bytes right = StuffedFrame(body);
    // The last three bytes are checksum, DLE, ETX, or DLE DLE DLE ETX when
    // the checksum is itself 0x10.
    std::size_t tail = Checksum(body) == kDle ? 4 : 3;
    right.resize(right.size() - tail);
    right.push_back(checksum);
    if (checksum == kDle) right.push_back(kDle);
    right.push_back(kDle);
    right.push_back(kEtx);
    return right;
}

namespace {

// ACK, then SYN bytes every interval while the register works, so that the
// reader's per-byte time-out never runs out.
void KeepAlive(Outcome& out, int busyMs, int intervalMs)
{
    if (busyMs <= 0) return;
    if (intervalMs <= 0) intervalMs = 500;
    int left = busyMs;
    while (left > 0) {
        int step = left < intervalMs ? left : intervalMs;
        out.chunks.push_back({step, Bytes{kSyn}});
        left -= step;
    }
}

} // namespace

Outcome Session::OnFrame(const ReceivedFrame& frame)
{
    Outcome out;
    if (!frame.valid) {
        // A register refuses a damaged request it can still address; bytes it
        // cannot make out at all get no answer.
        if (frame.reason == "checksum" && frame.cmd >= 0) {
            AnswerFields a;
            a.seq = static_cast<std::uint8_t>(frame.seq);
            a.cmd = static_cast<std::uint8_t>(frame.cmd);
            a.status1 = reg.StatusBits();
            Bytes bytes{kNak};
            Bytes f = AnswerFrame(a);
            bytes.insert(bytes.end(), f.begin(), f.end());
            out.chunks.push_back({0, bytes});
            out.lead = "nak";
            out.error = 0;
            out.status1 = a.status1;
        }
        return out;
    }

    const auto cmd = static_cast<std::uint8_t>(frame.cmd);
    std::optional<FaultRule> fault = faults.Take(cmd);
    if (fault) out.fault = fault->text;
    const LineFault line = fault ? fault->line : LineFault::None;

    Reply reply;
    if (!fault || fault->Executes()) {
        reply = reg.Handle(cmd, frame.data);
        out.executed = true;
    } else {
        reply.status1 = reg.StatusBits();
    }
    if (out.executed && faults.PowerCutDue(cmd)) {
        out.powerCut = true;
        out.fault = out.fault.empty() ? "powercut" : out.fault + " powercut";
        return out;
    }
    if (fault && fault->error) reply.error = *fault->error;
    if (fault && fault->status1) reply.status1 |= *fault->status1;
    if (fault && fault->status3) reply.status3 = *fault->status3;
    if (out.executed) out.newBaud = reply.newBaud;

    AnswerFields a;
    a.seq = static_cast<std::uint8_t>(frame.seq);
    a.cmd = cmd;
    a.status1 = reply.status1;
    a.error = reply.error;
    a.status3 = reply.status3;
    a.data = std::move(reply.data);
    if (line == LineFault::Silence) return out;

    out.error = a.error;
    out.status1 = a.status1;
    if (line == LineFault::BadSequence)
        a.seq = static_cast<std::uint8_t>(a.seq == 254 ? 1 : a.seq + 1);
    if (line == LineFault::BadCommand) a.cmd = static_cast<std::uint8_t>(a.cmd + 1);
    if (line == LineFault::Oversize)
        a.data.assign(static_cast<std::size_t>(fault->oversizeData), 0x41);

    Bytes answer = line == LineFault::BadChecksum
                       ? StuffedFrameWithChecksum(
                             AnswerBody(a), static_cast<std::uint8_t>(Checksum(AnswerBody(a)) + 1))
                       : AnswerFrame(a);
    if (line == LineFault::Truncated) answer.resize(answer.size() - 2);

    const int synSpacing =
        fault && fault->synIntervalMs >= 0 ? fault->synIntervalMs : synIntervalMs;
    // A register at work may send SYN before it has decided on the lead;
    // the lead is the first byte after them.
    if (fault && fault->synLead > 0) {
        if (synSpacing > 0) {
            for (int i = 0; i < fault->synLead; ++i)
                out.chunks.push_back({synSpacing, Bytes{kSyn}});
        } else {
            out.chunks.push_back({0, Bytes(static_cast<std::size_t>(fault->synLead), kSyn)});
        }
    }
    const std::uint8_t lead = line == LineFault::Nak ? kNak : line == LineFault::Busy ? kSyn : kAck;
    out.lead = lead == kNak ? "nak" : lead == kSyn ? "syn" : "ack";
    out.chunks.push_back({line == LineFault::Delay ? fault->delayMs : 0, Bytes{lead}});
    KeepAlive(out, reply.busyMs + (line == LineFault::Slow ? fault->delayMs : 0), synSpacing);
    out.chunks.push_back({0, answer});
    return out;
}

} // namespace tavro_sim

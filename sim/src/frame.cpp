/*
 * Builds outgoing frames and takes incoming bytes apart with a four-phase state machine. A
 * sender's body gets its checksum before stuffing, and the reader undoes the stuffing before it
 * checks the sum. RequestReader needs every byte in order through Feed, and Flush once the line is
 * quiet. Damaged frames and stray bytes come back as records too, with a reason.
 */
#include "frame.h"

namespace tavro_sim {

std::uint8_t Checksum(const Bytes& body)
{
    std::uint8_t sum = 0;
    for (std::uint8_t b : body) sum = static_cast<std::uint8_t>(sum + b);
    // For a body of 20 09 (hex) the sum is 29 and the checksum D7; together they give 100, which
    // is 0 in eight bits.
    return static_cast<std::uint8_t>(0 - sum);
}

Bytes StuffedFrame(const Bytes& body)
{
    Bytes out{kDle, kStx};
    auto emit = [&out](std::uint8_t b) {
        out.push_back(b);
        // Doubling keeps a DLE in the data from being read as the start of a closing DLE ETX. Body
        // 01 10 has checksum EF and goes out as 10 02 01 10 10 EF 10 03. The checksum passes
        // through here as well, since it may itself be 10.
        if (b == kDle) out.push_back(b);
    };
    for (std::uint8_t b : body) emit(b);
    emit(Checksum(body));
    out.push_back(kDle);
    out.push_back(kEtx);
    return out;
}

Bytes RequestFrame(std::uint8_t seq, std::uint8_t cmd, const Bytes& data)
{
    Bytes body;
    body.reserve(data.size() + 2);
    body.push_back(seq);
    body.push_back(cmd);
    for (std::uint8_t b : data) body.push_back(b);
    return StuffedFrame(body);
}

Bytes AnswerBody(const AnswerFields& a)
{
    Bytes body;
    body.reserve(a.data.size() + 5);
    for (std::uint8_t b : {a.seq, a.cmd, a.status1, a.error, a.status3}) body.push_back(b);
    for (std::uint8_t b : a.data) body.push_back(b);
    return body;
}

Bytes AnswerFrame(const AnswerFields& a)
{
    return StuffedFrame(AnswerBody(a));
}

std::optional<ReceivedFrame> RequestReader::TakeGarbage()
{
    if (garbage.empty()) return std::nullopt;
    ReceivedFrame r;
    r.raw.swap(garbage);
    r.garbage = true;
    r.reason = "garbage";
    return r;
}

void RequestReader::StartFrame()
{
    raw = {kDle, kStx};
    body.clear();
    badStuffing = false;
    phase = Phase::InFrame;
}

// Ends the current frame and returns the reader to Idle. A reason from the caller outranks
// stuffing, length and checksum errors, in that order. Sequence and command are filled in even for
// a broken frame, if they arrived.
ReceivedFrame RequestReader::Finish(const char* brokenReason)
{
    ReceivedFrame r;
    r.raw.swap(raw);
    phase = Phase::Idle;
    if (body.size() >= 1) r.seq = body[0];
    if (body.size() >= 2) r.cmd = body[1];
    if (brokenReason) {
        r.reason = brokenReason;
    } else if (badStuffing) {
        // Three bytes are the least a frame can hold: sequence, command and checksum.
        r.reason = "stuffing";
    } else if (body.size() < 3) {
        r.reason = "short";
    } else {
        std::uint8_t sum = 0;
        for (std::uint8_t b : body) sum = static_cast<std::uint8_t>(sum + b);
        if (sum != 0) {
            r.reason = "checksum";
        } else {
            r.valid = true;
        }
    }
    if (body.size() >= 3) r.data.assign(body.begin() + 2, body.end() - 1);
    body.clear();
    return r;
}

std::optional<ReceivedFrame> RequestReader::Feed(std::uint8_t byte)
{
    switch (phase) {
        case Phase::Idle:
            if (byte == kDle) {
                phase = Phase::SawDle;
            } else {
                garbage.push_back(byte);
                if (garbage.size() >= kMaxRawFrame) return TakeGarbage();
            }
            return std::nullopt;
        case Phase::SawDle:
            if (byte == kStx) {
                // The new frame opens first; any stray bytes before it are returned now, so
                // records keep the order of the line.
                StartFrame();
                return TakeGarbage();
            }
            // After DLE DLE only the first is stray and the phase stays, because the second may
            // open a frame: 10 10 02 gives one garbage byte and a frame start.
            garbage.push_back(kDle);
            if (byte != kDle) {
                garbage.push_back(byte);
                phase = Phase::Idle;
            }
            if (garbage.size() >= kMaxRawFrame) return TakeGarbage();
            return std::nullopt;
        case Phase::InFrame:
            raw.push_back(byte);
            if (byte == kDle) {
                phase = Phase::InFrameDle;
            } else {
                body.push_back(byte);
            }
            break;
        case Phase::InFrameDle:
            raw.push_back(byte);
            if (byte == kEtx) return Finish(nullptr);
            if (byte == kStx) {
                // A new frame started inside the old one: the old one is lost.
                raw.resize(raw.size() - 2);
                ReceivedFrame broken = Finish("truncated");
                StartFrame();
                return broken;
            }
            body.push_back(kDle);
            if (byte != kDle) {
                // A single DLE before an ordinary byte: the sender did not stuff.
                badStuffing = true;
                body.push_back(byte);
            }
            phase = Phase::InFrame;
            break;
    }
    // A frame whose closing ETX is byte 1024 has already returned above. One still open at that
    // size is given up, and its remaining bytes are read as if outside a frame.
    if (raw.size() >= kMaxRawFrame) return Finish("oversize");
    return std::nullopt;
}

std::optional<ReceivedFrame> RequestReader::Flush()
{
    if (phase == Phase::SawDle) {
        garbage.push_back(kDle);
        phase = Phase::Idle;
    }
    // No garbage can be waiting here, because it was handed out when the frame began.
    if (phase == Phase::InFrame || phase == Phase::InFrameDle) return Finish("truncated");
    return TakeGarbage();
}

} // namespace tavro_sim

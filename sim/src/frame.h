// The register's framing, both directions, as pure functions of bytes:
// DLE STX, body, checksum, DLE ETX, with every DLE inside doubled.
#pragma once

#include <optional>
#include <string>

#include "bytes.h"

namespace tavro_sim {

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kSyn = 0x16;

// The driver reads answers into 1024 bytes; a request longer than that
// cannot come from it, so the reader gives up on it at the same size.
constexpr std::size_t kMaxRawFrame = 1024;

// Two's complement of the 8-bit sum, so that body + checksum sums to 0.
std::uint8_t Checksum(const Bytes& body);

// DLE STX, the stuffed body and its stuffed checksum, DLE ETX.
Bytes StuffedFrame(const Bytes& body);

Bytes RequestFrame(std::uint8_t seq, std::uint8_t cmd, const Bytes& data);

struct AnswerFields {
    std::uint8_t seq = 0;
    std::uint8_t cmd = 0;
    std::uint8_t status1 = 0;
    std::uint8_t error = 0;
    std::uint8_t status3 = 0;
    Bytes data;
};

// The unstuffed body of an answer: sequence, command, three status bytes, data.
Bytes AnswerBody(const AnswerFields& a);
Bytes AnswerFrame(const AnswerFields& a);

// One record of what arrived on the line: a request frame (valid or not)
// or a run of bytes outside any frame.
struct ReceivedFrame {
    Bytes raw; // exactly as read, stuffing included
    bool valid = false;
    bool garbage = false; // bytes outside DLE STX ... DLE ETX
    std::string
        reason;   // why it is not valid: checksum, short, stuffing, oversize, truncated, garbage
    int seq = -1; // -1 when the frame is too short to carry it
    int cmd = -1;
    Bytes data; // unstuffed, without sequence, command and checksum
};

// Splits the incoming byte stream into records. Feed returns a record when
// the byte completes one; Flush hands back what is pending once the line
// has gone quiet.
class RequestReader {
public:
    std::optional<ReceivedFrame> Feed(std::uint8_t byte);
    std::optional<ReceivedFrame> Flush();
    bool Pending() const { return phase != Phase::Idle || !garbage.empty(); }

private:
    enum class Phase { Idle, SawDle, InFrame, InFrameDle };

    std::optional<ReceivedFrame> TakeGarbage();
    ReceivedFrame Finish(const char* brokenReason);
    void StartFrame();

    Phase phase = Phase::Idle;
    Bytes raw;     // the frame so far, as read
    Bytes body;    // unstuffed body so far
    Bytes garbage; // bytes seen outside a frame
    bool badStuffing = false;
};

} // namespace tavro_sim

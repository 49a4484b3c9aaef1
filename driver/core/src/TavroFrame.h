// Frames of the register protocol as pure functions of bytes (no platform
// headers): building a stuffed request, recognising the end of an answer,
// decoding and checking an answer, judging its lead byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TavroDriver.h"

namespace TavroFrame {

constexpr std::uint8_t DLE = 0x10;
constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t ETX = 0x03;
constexpr std::uint8_t ACK = 0x06;
constexpr std::uint8_t NAK = 0x15;
constexpr std::uint8_t SYN = 0x16;

constexpr std::size_t kRawCapacity = 1024;
// Decoded answer: lead, DLE, STX, sequence, command, 3 status bytes, data,
// checksum, DLE, ETX.
constexpr std::size_t kAnswerOverhead = 11;

// 0 and 255 are never sent: after 254 the sequence starts again at 1.
std::uint8_t NextSequence(std::uint8_t current);

// Worst case: every byte between the start and end pairs doubled.
constexpr std::size_t MaxRequestFrameSize(std::size_t dataLength)
{
    return 2 + 2 * (2 + dataLength + 1) + 2;
}

// Writes the stuffed request into out (room for
// MaxRequestFrameSize(length)) and returns its length.
std::size_t BuildRequest(std::uint8_t sequence, std::uint8_t command, const std::uint8_t* data,
                         std::size_t length, std::uint8_t* out);

// True when the bytes read so far end an answer: at least three bytes, the
// last two DLE ETX, and an even number of DLE bytes seen. A stuffed data
// 0x10 followed by 0x03 leaves the count odd, so it does not end the read.
bool EndsAnswer(const std::uint8_t* raw, std::size_t count, std::size_t dleCount);

struct Answer {
    std::uint8_t lead = 0; // the byte JudgeLead decides on
    // A frame that came without a lead byte gets one put in front.
    std::uint8_t decoded[kRawCapacity + 1];
    std::size_t decodedLength = 0;
    bool hasStatus = false;             // status bytes and data were taken
    std::uint8_t status1 = 0;           // statusFlags
    std::uint8_t status2 = 0;           // errorCode
    std::uint8_t status3 = 0;           // extraStatus
    const std::uint8_t* data = nullptr; // into decoded
    std::size_t dataLength = 0;         // at most 255
};

// Decodes and checks a complete raw answer (count 1..kRawCapacity) against
// the request's sequence and command. SYN bytes before the lead byte and
// between it and DLE STX are dropped; the lead is the first other byte, or
// SYN when nothing but SYN came before DLE STX. Gives drOk, drChecksumError,
// drSequenceMismatch, drCommandMismatch, drIncompleteAnswer (too short to be
// a frame, or more data than the one-byte length can count), drDeviceError
// or drStatusFlags. The lead byte is judged separately (JudgeLead).
TavroDriverResult ParseAnswer(const std::uint8_t* raw, std::size_t count, std::uint8_t sequence,
                              std::uint8_t command, Answer& answer);

// Judges Answer::lead: ACK accepted, NAK refused, SYN busy; anything else
// is no answer start.
TavroDriverResult JudgeLead(std::uint8_t lead);

} // namespace TavroFrame

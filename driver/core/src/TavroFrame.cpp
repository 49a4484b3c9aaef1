#include "TavroFrame.h"

namespace TavroFrame {

std::uint8_t NextSequence(std::uint8_t current)
{
    std::uint8_t next = static_cast<std::uint8_t>(current + 1);
    return (next == 255 || next == 0) ? 1 : next;
}

namespace {

std::size_t EmitStuffed(std::uint8_t byte, std::uint8_t* out, std::size_t at)
{
    out[at++] = byte;
    if (byte == DLE) out[at++] = byte;
    return at;
}

} // namespace

std::size_t BuildRequest(std::uint8_t sequence, std::uint8_t command, const std::uint8_t* data,
                         std::size_t length, std::uint8_t* out)
{
    std::size_t at = 0;
    out[at++] = DLE;
    out[at++] = STX;
    std::uint8_t sum = 0;
    auto emit = [&](std::uint8_t byte) {
        sum = static_cast<std::uint8_t>(sum + byte);
        at = EmitStuffed(byte, out, at);
    };
    emit(sequence);
    emit(command);
    for (std::size_t i = 0; i < length; ++i) emit(data[i]);
    at = EmitStuffed(static_cast<std::uint8_t>(0 - sum), out, at);
    out[at++] = DLE;
    out[at++] = ETX;
    return at;
}

bool EndsAnswer(const std::uint8_t* raw, std::size_t count, std::size_t dleCount)
{
    return count >= 3 && raw[count - 2] == DLE && raw[count - 1] == ETX && dleCount % 2 == 0;
}

TavroDriverResult ParseAnswer(const std::uint8_t* raw, std::size_t count, std::uint8_t sequence,
                              std::uint8_t command, Answer& answer)
{
    answer = Answer();
    if (count == 0 || count > kRawCapacity) return drIncompleteAnswer;

    // SYN bytes ahead of the answer only keep the exchange alive while the
    // register works: the lead is the first byte that is not SYN. A register
    // that sends nothing but SYN before its frame has not taken the request
    // (busy); a frame with no lead at all has no answer start.
    std::size_t first = 0;
    while (first < count && raw[first] == SYN) ++first;
    const bool keptAlive = first > 0;
    raw += first;
    count -= first;
    if (count == 0) return drIncompleteAnswer;
    const bool frameFirst = raw[0] == DLE;
    answer.lead = !frameFirst ? raw[0] : (keptAlive && count > 1 && raw[1] == STX) ? SYN : DLE;

    if (count <= 4) {
        // Too short for a frame: only the lead byte tells the outcome.
        answer.decoded[0] = answer.lead;
        answer.decodedLength = 1;
        return drOk;
    }

    // The decoded answer always starts with the lead byte, so that the
    // fields below sit at fixed places.
    std::uint8_t* out = answer.decoded;
    std::size_t length = 0;
    out[length++] = answer.lead;
    bool started = false;
    const std::size_t body = count - 3;
    for (std::size_t i = frameFirst ? 0 : 1; i < body; ++i) {
        const std::uint8_t byte = raw[i];
        // SYN after the lead keeps a slow exchange alive until the frame
        // starts; it is not part of the answer.
        if (!started && byte == SYN) continue;
        out[length++] = byte;
        if (byte == DLE) {
            if (!started)
                started = true; // the DLE of DLE STX
            else
                ++i; // its stuffed twin
        }
    }
    // A checksum of 0x10 arrives doubled; its first half was taken above.
    if (raw[count - 3] != DLE) out[length++] = raw[count - 3];
    out[length++] = raw[count - 2];
    out[length++] = raw[count - 1];
    answer.decodedLength = length;

    // Lead, DLE, STX, checksum, DLE, ETX at the least; anything shorter has no
    // checksum to test (and its checksum position would lie before the data).
    if (length < 6) return drIncompleteAnswer;

    std::uint8_t sum = 0;
    for (std::size_t i = 3; i + 4 <= length; ++i) sum = static_cast<std::uint8_t>(sum + out[i]);
    if (out[length - 3] != static_cast<std::uint8_t>(0 - sum)) return drChecksumError;

    // A frame without room for the status bytes is accepted as it is.
    if (length < kAnswerOverhead) return drOk;

    if (out[3] != sequence) return drSequenceMismatch;
    if (out[4] != command) return drCommandMismatch;

    const std::size_t dataLength = length - kAnswerOverhead;
    // The data length is kept in one byte; a longer answer cannot be handed
    // on without losing bytes, so it is not taken at all.
    if (dataLength > 255) return drIncompleteAnswer;

    answer.hasStatus = true;
    answer.status1 = out[5];
    answer.status2 = out[6];
    answer.status3 = out[7];
    answer.data = out + 8;
    answer.dataLength = dataLength;

    if (answer.status2 != 0) return drDeviceError;
    if (answer.status1 != 0) return drStatusFlags;
    return drOk;
}

TavroDriverResult JudgeLead(std::uint8_t lead)
{
    switch (lead) {
        case ACK: return drOk;
        case NAK: return drNak;
        case SYN: return drDeviceBusy;
        default: return drBadAnswerStart;
    }
}

} // namespace TavroFrame

// One request/answer exchange: no retry at any level.
#include <cstring>

#include "TavroDriver.h"
#include "TavroFrame.h"

// Refusals for a closed port or bad arguments come before any state changes, so the status of the
// previous exchange survives them.
TavroDriverResult TTavroDriver::SendCommand(std::uint8_t command, const std::uint8_t* data,
                                            std::uint32_t length)
{
    if (!portHandle) return drPortNotOpen;
    if (length > kMaxRequestData || (length > 0 && !data)) return drBadParameter;

    // Advanced even if the write then fails. ParseAnswer gets this number and lastCommand to check
    // the answer against.
    sequenceNumber = TavroFrame::NextSequence(sequenceNumber);
    lastCommand = command;
    // Cleared up front so that a failed exchange does not show the status of an earlier one.
    statusFlags = 0;
    errorCode = 0;
    extraStatus = 0;
    answerLength = 0;

    // Drops late bytes of an earlier exchange, which would otherwise be read as the start of this
    // answer.
    PurgePort();

    std::uint8_t frame[TavroFrame::MaxRequestFrameSize(kMaxRequestData)];
    const std::uint32_t frameLength = static_cast<std::uint32_t>(
        TavroFrame::BuildRequest(sequenceNumber, command, data, length, frame));
    std::uint32_t written = 0;
    if (!port_->Write(portHandle, frame, frameLength, written) || written != frameLength)
        return drWriteFailed;

    return ReceiveAnswer();
}

// Relies on the sequence number and command that SendCommand has just stored.
TavroDriverResult TTavroDriver::ReceiveAnswer()
{
    std::uint8_t raw[TavroFrame::kRawCapacity];
    std::size_t count = 0;
    std::size_t dleCount = 0;
    bool complete = false;
    // Every byte restarts the port's one-byte wait, so a register that sends
    // SYN while it works keeps the read going; the buffer size bounds it.
    while (true) {
        std::uint8_t byte = 0;
        if (!port_->ReadByte(portHandle, byte)) break;
        raw[count++] = byte;
        if (byte == TavroFrame::DLE) ++dleCount;
        if (count == TavroFrame::kRawCapacity) break;
        if (TavroFrame::EndsAnswer(raw, count, dleCount)) {
            complete = true;
            break;
        }
    }
    // Silence from the start and an answer that broke off or filled the buffer are reported
    // differently.
    if (!complete) return count == 0 ? drNoAnswer : drIncompleteAnswer;

    TavroFrame::Answer answer;
    const TavroDriverResult parsed =
        TavroFrame::ParseAnswer(raw, count, sequenceNumber, lastCommand, answer);
    // Copied before the parse result is judged, so a rejected answer that carried a status still
    // leaves it for the caller.
    if (answer.hasStatus) {
        statusFlags = answer.status1;
        errorCode = answer.status2;
        extraStatus = answer.status3;
        if (answer.dataLength > 0) std::memcpy(answerData, answer.data, answer.dataLength);
        answerLength = static_cast<std::uint8_t>(answer.dataLength);
    }
    if (parsed != drOk) return parsed;
    return TavroFrame::JudgeLead(raw[0]);
}

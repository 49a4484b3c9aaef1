// One request/answer exchange: no retry at any level.
#include <cstring>

#include "TavroDriver.h"
#include "TavroFrame.h"
#include "TavroRecordingLine.h"

TavroDriverResult TTavroDriver::Exchange(std::uint8_t command, const std::uint8_t* data,
                                         std::uint32_t length)
{
    if (!line_) return drPortNotOpen;
    if (length > kMaxRequestData || (length > 0 && !data)) return drBadParameter;

    sequenceNumber = TavroFrame::NextSequence(sequenceNumber);
    lastCommand = command;
    statusFlags = 0;
    errorCode = 0;
    extraStatus = 0;
    answerLength = 0;

    PurgePort();

    std::uint8_t frame[TavroFrame::MaxRequestFrameSize(kMaxRequestData)];
    const std::uint32_t frameLength = static_cast<std::uint32_t>(
        TavroFrame::BuildRequest(sequenceNumber, command, data, length, frame));
    std::uint32_t written = 0;
    requestedSinceMark_ = true;
    if (!line_->Write(frame, frameLength, written) || written != frameLength) return drWriteFailed;

    return ReceiveAnswer();
}

TavroDriverResult TTavroDriver::ReceiveAnswer()
{
    std::uint8_t raw[TavroFrame::kRawCapacity];
    std::size_t count = 0;
    std::size_t dleCount = 0;
    bool anyByte = false;
    bool complete = false;
    bool outlived = false;
    // Every byte restarts the port's one-byte wait, so a register that sends
    // SYN while it works keeps the read going, for as long as its longest
    // job takes and no longer.
    const std::uint64_t start = line_->Milliseconds();
    while (true) {
        if (line_->Milliseconds() - start >= kKeepAliveLimitMs) {
            outlived = true;
            break;
        }
        std::uint8_t byte = 0;
        if (!line_->ReadByte(byte)) break;
        anyByte = true;
        // Until the frame starts, SYN bytes only keep the exchange alive: the
        // first of a run stays (it may be all the lead there is), the rest
        // would only fill the buffer that the answer needs.
        if (byte == TavroFrame::SYN && dleCount == 0 && count > 0 &&
            raw[count - 1] == TavroFrame::SYN)
            continue;
        raw[count++] = byte;
        if (byte == TavroFrame::DLE) ++dleCount;
        if (count == TavroFrame::kRawCapacity) break;
        if (TavroFrame::EndsAnswer(raw, count, dleCount)) {
            complete = true;
            break;
        }
    }
    if (!complete) {
        if (!anyByte) return drNoAnswer;
        // Nothing but SYN for the whole time: the register never took the
        // request up.
        if (outlived && count == 1 && raw[0] == TavroFrame::SYN) return drDeviceBusy;
        return drIncompleteAnswer;
    }

    TavroFrame::Answer answer;
    const TavroDriverResult parsed =
        TavroFrame::ParseAnswer(raw, count, sequenceNumber, lastCommand, answer);
    if (answer.hasStatus) {
        statusFlags = answer.status1;
        errorCode = answer.status2;
        extraStatus = answer.status3;
        if (answer.dataLength > 0) std::memcpy(answerData, answer.data, answer.dataLength);
        answerLength = static_cast<std::uint8_t>(answer.dataLength);
        if (answerMarks_ < kAnswerMarks)
            answersSinceMark_[answerMarks_++] = {lastCommand, statusFlags, errorCode};
    }
    if (parsed != drOk) return parsed;
    return TavroFrame::JudgeLead(answer.lead);
}

void TTavroDriver::MarkAnswers()
{
    requestedSinceMark_ = false;
    answerMarks_ = 0;
}

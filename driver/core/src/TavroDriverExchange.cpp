// One request/answer exchange: no retry at any level.
#include <cstring>

#include "TavroDriver.h"
#include "TavroFrame.h"
#include "TavroRecordingLine.h"

namespace {

// The customer display and the drawer: nothing printed, no money moved, no
// receipt closed, no data handed back. For these alone a short answer (an
// ACK without status bytes, as some registers give) still counts as done;
// for every other command it proves nothing and is a protocol fault.
bool ShortAnswerSuffices(std::uint8_t command)
{
    constexpr std::uint8_t kDisplayText = 0x1B;
    constexpr std::uint8_t kOpenDrawer = 0x1D;
    return command == kDisplayText || command == kOpenDrawer;
}

// How many requests back an answer may still arrive from. A register keeps
// working on a request whose answer outlived the byte wait, answers it
// late, and only then takes the requests sent meanwhile: each of those
// reads may meet the answer of the one before it first. A few cover the
// evidence reads after one such request; an answer further back, or ahead,
// is nobody's on this line.
constexpr int kLateAnswerReach = 4;

// Whether `answered` is the sequence of one of the kLateAnswerReach
// requests before `current`.
bool IsEarlierRequest(std::uint8_t answered, std::uint8_t current)
{
    std::uint8_t earlier = current;
    for (int back = 0; back < kLateAnswerReach; ++back) {
        earlier = earlier == 1 ? 254 : static_cast<std::uint8_t>(earlier - 1);
        if (answered == earlier) return true;
    }
    return false;
}

} // namespace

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
    TavroFrame::Answer answer;
    TavroDriverResult parsed = drOk;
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
            parsed = TavroFrame::ParseAnswer(raw, count, sequenceNumber, lastCommand, answer);
            // A whole, sound frame of an earlier request came late, after
            // the purge: this request's answer may still follow it, and
            // the purge before the next request would throw that away.
            // It is passed over, and the read goes on within the wait.
            if (parsed == drSequenceMismatch &&
                IsEarlierRequest(answer.decoded[3], sequenceNumber)) {
                count = 0;
                dleCount = 0;
                continue;
            }
            complete = true;
            break;
        }
    }
    if (!complete) {
        if (!anyByte) return drNoAnswer;
        // Only an earlier request's answer came: this one's did not.
        if (count == 0) return drNoAnswer;
        // Nothing but SYN for the whole time: the register never took the
        // request up.
        if (outlived && count == 1 && raw[0] == TavroFrame::SYN) return drDeviceBusy;
        return drIncompleteAnswer;
    }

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
    const TavroDriverResult lead = TavroFrame::JudgeLead(answer.lead);
    if (lead != drOk) return lead;
    // Without this request's sequence, command and error byte the register
    // has not said that it carried the request out.
    if (!answer.hasStatus && !ShortAnswerSuffices(lastCommand)) return drIncompleteAnswer;
    return drOk;
}

void TTavroDriver::MarkAnswers()
{
    requestedSinceMark_ = false;
    answerMarks_ = 0;
}

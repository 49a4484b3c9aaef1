// The exchange log's view of the driver: one line for every exchange, and
// the entry the layers above write their own events through.

#include "TavroDriver.h"
#include "TavroLogText.h"
#include "TavroRecordingLine.h"

namespace {

std::string HexByte(std::uint8_t value)
{
    return TavroLogText::Hex(&value, 1);
}

// The register's own bytes carry "0x": the error byte in hex must not be
// read as the decimal ErrorCode of a failure line.
std::string RegisterByte(std::uint8_t value)
{
    return "0x" + HexByte(value);
}

} // namespace

bool TTavroDriver::IsLogOn() const
{
    return log.IsOpen();
}

void TTavroDriver::LogEvent(const std::string& text) const noexcept
{
    log.Write(text);
}

TavroDriverResult TTavroDriver::SendCommand(std::uint8_t command, const std::uint8_t* data,
                                            std::uint32_t length)
{
    if (!identifying_) {
        lineFailure_.clear();
        if (line_ && line_->Revive() == ITavroLine::Revival::Revived) {
            unverified_ = !identity_.empty();
            ++connections_;
            if (log.IsOpen()) log.Write("port connected again");
        }
        if (line_ && unverified_) {
            const TavroDriverResult identified = IdentifyRevivedLine();
            if (identified != drOk) {
                if (log.IsOpen() && !lineFailure_.empty())
                    log.Write("port refused reason=" + TavroLogText::Quoted(lineFailure_));
                return identified;
            }
        }
    }
    TavroDriverResult result = LoggedExchange(command, data, length);
    if (result >= drWriteFailed && result <= drNoAnswer) ++lineFaults_;
    // A far end that closed the connection before answering anything is
    // serving somebody else: the port is in use, not the register dead.
    if (result == drNoAnswer && line_) {
        const std::string refusal = line_->Refusal();
        if (!refusal.empty()) {
            lineFailure_ = refusal;
            result = drPortOpenFailed;
            if (log.IsOpen()) log.Write("port refused reason=" + TavroLogText::Quoted(refusal));
        }
    }
    return result;
}

TavroDriverResult TTavroDriver::LoggedExchange(std::uint8_t command, const std::uint8_t* data,
                                               std::uint32_t length)
{
    if (!log.IsOpen()) return Exchange(command, data, length);

    const std::uint64_t started = clock_->Milliseconds();
    // A closed port has no line, and its exchange reads nothing to keep.
    TavroRecordingLine* const recording = line_.get();
    if (recording) recording->Arm();
    const TavroDriverResult result = Exchange(command, data, length);
    if (recording) recording->Disarm();
    const std::uint64_t finished = clock_->Milliseconds();

    try {
        // A refused request has no bytes worth showing (and may have none).
        const bool sendable = length <= kMaxRequestData && (data || length == 0);
        std::string text =
            "exchange cmd=" + HexByte(command) + " name=" + TavroLogText::CommandName(command) +
            " seq=" + HexByte(sequenceNumber) +
            " data=" + (sendable ? TavroLogText::MaskedRequest(command, data, length) : "-") +
            " answer=" +
            (recording
                 ? (sendable ? TavroLogText::MaskedAnswer(sequenceNumber, command, data, length,
                                                          recording->Bytes(), recording->Count())
                             : TavroLogText::Hex(recording->Bytes(), recording->Count()))
                 : "");
        if (recording && recording->Lost()) text += "+" + std::to_string(recording->Lost());
        text += std::string(" result=") + TavroLogText::ResultName(result) +
                " status=" + RegisterByte(statusFlags) + " byte=" + RegisterByte(errorCode) +
                " extra=" + RegisterByte(extraStatus) + " ms=" + std::to_string(finished - started);
        log.Write(text);
    } catch (...) {
        // No memory for the line: the exchange's result stands.
    }
    return result;
}

// The exchange log's view of the driver: one line for every exchange, and
// the entry the layers above write their own events through.
#include <windows.h>

#include <cstdio>

#include "TavroDriver.h"
#include "TavroLogText.h"
#include "TavroRecordingPort.h"

namespace {

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
           static_cast<double>(frequency.QuadPart);
}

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
    if (!log.IsOpen()) return Exchange(command, data, length);

    LARGE_INTEGER started;
    QueryPerformanceCounter(&started);
    line_->Arm();
    const TavroDriverResult result = Exchange(command, data, length);
    line_->Disarm();
    LARGE_INTEGER finished;
    QueryPerformanceCounter(&finished);

    try {
        // A refused request has no bytes worth showing (and may have none).
        const bool sendable = length <= kMaxRequestData && (data || length == 0);
        std::string text =
            "exchange cmd=" + HexByte(command) + " name=" + TavroLogText::CommandName(command) +
            " seq=" + HexByte(sequenceNumber) +
            " data=" + (sendable ? TavroLogText::MaskedRequest(command, data, length) : "-") +
            " answer=" +
            (sendable ? TavroLogText::MaskedAnswer(sequenceNumber, command, data, length,
                                                   line_->Bytes(), line_->Count())
                      : TavroLogText::Hex(line_->Bytes(), line_->Count()));
        if (line_->Lost()) text += "+" + std::to_string(line_->Lost());
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.0f", Milliseconds(started, finished));
        text += std::string(" result=") + TavroLogText::ResultName(result) +
                " status=" + RegisterByte(statusFlags) + " byte=" + RegisterByte(errorCode) +
                " extra=" + RegisterByte(extraStatus) + " ms=" + elapsed;
        log.Write(text);
    } catch (...) {
        // No memory for the line: the exchange's result stands.
    }
    return result;
}

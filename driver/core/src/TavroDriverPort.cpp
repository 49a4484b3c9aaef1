// Construction, destruction and the port layer of the driver.
#include "TavroDriver.h"
#include "TavroLogText.h"
#include "TavroRecordingLine.h"

std::unique_ptr<ITavroLine> TavroSetUpLine(std::unique_ptr<ITavroLine> line, std::uint32_t baudRate,
                                           TavroOpenFailure& reason)
{
    reason = TavroOpenFailure::None;
    if (!line) {
        reason = TavroOpenFailure::NotOpened;
        return nullptr;
    }
    if (!line->Setup(baudRate)) {
        line->Close();
        reason = TavroOpenFailure::SetupRefused;
        return nullptr;
    }
    return line;
}

TTavroDriver::TTavroDriver(ITavroPort& port) : port_(&port) {}

TTavroDriver::~TTavroDriver()
{
    if (line_) line_->Close();
}

TavroDriverResult TTavroDriver::OpenPort(std::uint8_t portNumber, std::uint32_t baudRate)
{
    if (line_) return drPortAlreadyOpen;
    log.Start(portNumber, baudRate);
    const TavroDriverResult result = OpenLine(portNumber, baudRate);
    if (log.IsOpen()) log.Write(std::string("OpenPort result=") + TavroLogText::ResultName(result));
    return result;
}

TavroDriverResult TTavroDriver::OpenLine(std::uint8_t portNumber, std::uint32_t baudRate)
{
    TavroOpenFailure reason = TavroOpenFailure::None;
    std::unique_ptr<ITavroLine> line = port_->Open(portNumber, baudRate, reason);
    if (!line)
        return reason == TavroOpenFailure::SetupRefused ? drPortSetupFailed : drPortOpenFailed;
    line_.reset(new TavroRecordingLine(std::move(line)));
    log.SetSpeed(baudRate);
    return drOk;
}

TavroDriverResult TTavroDriver::ClosePort()
{
    TavroDriverResult result = drPortNotOpen;
    if (line_) {
        result = line_->Close() ? drOk : drPortCloseFailed;
        if (result == drOk) line_.reset();
    }
    if (log.IsOpen())
        log.Write(std::string("ClosePort result=") + TavroLogText::ResultName(result));
    return result;
}

bool TTavroDriver::IsPortOpen() const
{
    return line_ != nullptr;
}

TavroDriverResult TTavroDriver::SetupPort(std::uint32_t baudRate)
{
    if (!line_) return drPortNotOpen;
    if (!line_->Setup(baudRate)) return drPortSetupFailed;
    log.SetSpeed(baudRate);
    return drOk;
}

TavroDriverResult TTavroDriver::PurgePort()
{
    if (line_) line_->Purge();
    return drOk;
}

bool TTavroDriver::HasLevel(std::uint32_t level) const
{
    return static_cast<std::uint32_t>(protocolLevel) >= level;
}

void TTavroDriver::SetProtocolLevel(std::int32_t level)
{
    protocolLevel = level;
}

std::int32_t TTavroDriver::GetProtocolLevel() const
{
    return protocolLevel;
}

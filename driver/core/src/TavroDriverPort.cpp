// Construction, destruction and the port layer of the driver.
#include "TavroDriver.h"
#include "TavroLogText.h"
#include "TavroRecordingPort.h"

TTavroDriver::TTavroDriver(ITavroPort& port)
    : line_(new TavroRecordingPort(&port)), port_(line_.get())
{}

TTavroDriver::~TTavroDriver()
{
    if (portHandle) port_->Close(portHandle);
    portHandle = nullptr;
}

TavroDriverResult TTavroDriver::OpenPort(std::uint8_t portNumber, std::uint32_t baudRate)
{
    if (portHandle) return drPortAlreadyOpen;
    log.Start(portNumber, baudRate);
    const TavroDriverResult result = OpenLine(portNumber, baudRate);
    if (log.IsOpen()) log.Write(std::string("OpenPort result=") + TavroLogText::ResultName(result));
    return result;
}

TavroDriverResult TTavroDriver::OpenLine(std::uint8_t portNumber, std::uint32_t baudRate)
{
    TavroPortHandle handle = port_->Open(portNumber);
    if (!handle) return drPortOpenFailed;
    portHandle = handle;
    if (SetupPort(baudRate) != drOk) {
        port_->Close(portHandle);
        portHandle = nullptr;
        return drPortSetupFailed;
    }
    return drOk;
}

TavroDriverResult TTavroDriver::ClosePort()
{
    TavroDriverResult result = drPortNotOpen;
    if (portHandle) {
        result = port_->Close(portHandle) ? drOk : drPortCloseFailed;
        if (result == drOk) portHandle = nullptr;
    }
    if (log.IsOpen())
        log.Write(std::string("ClosePort result=") + TavroLogText::ResultName(result));
    return result;
}

bool TTavroDriver::IsPortOpen() const
{
    return portHandle != nullptr;
}

TavroDriverResult TTavroDriver::SetupPort(std::uint32_t baudRate)
{
    if (!portHandle) return drPortNotOpen;
    if (!port_->Setup(portHandle, baudRate)) return drPortSetupFailed;
    log.SetSpeed(baudRate);
    return drOk;
}

TavroDriverResult TTavroDriver::PurgePort()
{
    if (portHandle) port_->Purge(portHandle);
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

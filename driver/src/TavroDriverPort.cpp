// Construction, destruction and the port layer of the driver.
#include <windows.h>

#include "TavroDriver.h"

namespace {

// All bits set, the same value as INVALID_HANDLE_VALUE.
void* const kClosedLog = reinterpret_cast<void*>(~static_cast<std::uintptr_t>(0));

} // namespace

VUDAdazaLog::~VUDAdazaLog()
{
    Close();
}

bool VUDAdazaLog::IsOpen() const
{
    return handle_ != kClosedLog;
}

// Closing twice is harmless. The handle is forgotten even when CloseHandle fails, so the
// destructor does not try it again.
bool VUDAdazaLog::Close()
{
    if (!IsOpen()) return true;
    const bool closed = CloseHandle(static_cast<HANDLE>(handle_)) != FALSE;
    handle_ = kClosedLog;
    return closed;
}

// Members initialize in declaration order, so ownedPort_ must be declared before port_.
TTavroDriver::TTavroDriver() : ownedPort_(CreateTavroWin32Port()), port_(ownedPort_.get()) {}

// The port stays the caller's and must outlive the driver, whose destructor may still close a
// handle through it.
TTavroDriver::TTavroDriver(ITavroPort& port) : port_(&port) {}

TTavroDriver::~TTavroDriver()
{
    if (portHandle) port_->Close(portHandle);
    portHandle = nullptr;
}

TavroDriverResult TTavroDriver::OpenPort(std::uint8_t portNumber, std::uint32_t baudRate)
{
    if (portHandle) return drPortAlreadyOpen;
    TavroPortHandle handle = port_->Open(portNumber);
    if (!handle) return drPortOpenFailed;
    // Stored before the setup because SetupPort works on portHandle; a failed setup closes it and
    // resets it to null.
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
    if (!portHandle) return drPortNotOpen;
    // A failed close keeps the handle, so the port still counts as open and ClosePort can be
    // called again.
    if (!port_->Close(portHandle)) return drPortCloseFailed;
    portHandle = nullptr;
    return drOk;
}

bool TTavroDriver::IsPortOpen() const
{
    return portHandle != nullptr;
}

TavroDriverResult TTavroDriver::SetupPort(std::uint32_t baudRate)
{
    if (!portHandle) return drPortNotOpen;
    return port_->Setup(portHandle, baudRate) ? drOk : drPortSetupFailed;
}

// Returns drOk even with no port open.
TavroDriverResult TTavroDriver::PurgePort()
{
    if (portHandle) port_->Purge(portHandle);
    return drOk;
}

bool TTavroDriver::HasLevel(std::uint32_t level) const
{
    // Higher levels include the lower ones: level 2 satisfies HasLevel(1).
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

// The port the driver uses in production: the COM device of the number,
// unless the technician mapped that number to a network address.
#include <windows.h>

#include <string>

#include "TavroDriver.h"
#include "TavroPort.h"
#include "TavroPortMap.h"
#include "TavroRecordingPort.h"
#include "TavroTcpLine.h"

namespace {

// Why a port did not open is not the till's to see (it gets "port open
// error" as for a missing COM device), but the technician's: it goes to the
// debugger output, where a debug viewer shows it.
void TellTechnician(const std::string& text)
{
    OutputDebugStringA(("VUDAdaza: " + text + "\n").c_str());
}

class TavroLinePort final : public ITavroPort {
public:
    TavroPortHandle Open(std::uint8_t portNumber) override
    {
        TavroPortAddress address;
        std::string why;
        switch (LookUpTavroPortMapping(portNumber, address, why)) {
            case TavroPortMapping::Serial: return serial_->Open(portNumber);
            case TavroPortMapping::Malformed:
                TellTechnician(why + "; the port counts as missing");
                return nullptr;
            case TavroPortMapping::Network: break;
        }
        TavroPortHandle handle = network_.Connect(address);
        if (!handle)
            TellTechnician(TavroPortValueName(portNumber) + " is mapped to " + address.host + ":" +
                           std::to_string(address.port) + ", which did not accept a connection");
        return handle;
    }

    bool Setup(TavroPortHandle port, std::uint32_t baudRate) override
    {
        // The speed of a network line is the converter's business.
        if (network_.Owns(port)) return true;
        return serial_->Setup(port, baudRate);
    }

    void Purge(TavroPortHandle port) override
    {
        if (network_.Owns(port)) return network_.Purge(port);
        serial_->Purge(port);
    }

    bool Write(TavroPortHandle port, const std::uint8_t* data, std::uint32_t length,
               std::uint32_t& written) override
    {
        if (network_.Owns(port)) return network_.Write(port, data, length, written);
        return serial_->Write(port, data, length, written);
    }

    bool ReadByte(TavroPortHandle port, std::uint8_t& byte) override
    {
        if (network_.Owns(port)) return network_.ReadByte(port, byte);
        return serial_->ReadByte(port, byte);
    }

    bool Close(TavroPortHandle port) override
    {
        if (network_.Owns(port)) return network_.Close(port);
        return serial_->Close(port);
    }

private:
    std::unique_ptr<ITavroPort> serial_ = CreateTavroWin32Port();
    TavroTcpLine network_;
};

} // namespace

std::unique_ptr<ITavroPort> CreateTavroLinePort()
{
    return std::unique_ptr<ITavroPort>(new TavroLinePort());
}

// The production driver: its line is the one above. Defined here, beside the
// line it makes, so the core builds without it.
TTavroDriver::TTavroDriver()
    : ownedPort_(CreateTavroLinePort()), line_(new TavroRecordingPort(ownedPort_.get())),
      port_(line_.get())
{}

// The port the driver uses in production: the COM device of the number,
// unless the technician mapped that number to a network address.
#include <windows.h>

#include <string>

#include "TavroDriver.h"
#include "TavroPort.h"
#include "TavroPortMap.h"
#include "TavroRecordingLine.h"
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
    std::unique_ptr<ITavroLine> Open(std::uint8_t portNumber, std::uint32_t baudRate,
                                     TavroOpenFailure& reason) override
    {
        TavroPortAddress address;
        std::string why;
        switch (LookUpTavroPortMapping(portNumber, address, why)) {
            case TavroPortMapping::Serial: return serial_->Open(portNumber, baudRate, reason);
            case TavroPortMapping::Malformed:
                TellTechnician(why + "; the port counts as missing");
                reason = TavroOpenFailure::NotOpened;
                return nullptr;
            case TavroPortMapping::Network: break;
        }
        std::unique_ptr<ITavroLine> line = TavroTcpLine::Connect(address);
        if (!line)
            TellTechnician(TavroPortValueName(portNumber) + " is mapped to " + address.host + ":" +
                           std::to_string(address.port) + ", which did not accept a connection");
        return TavroSetUpLine(std::move(line), baudRate, reason);
    }

private:
    std::unique_ptr<ITavroPort> serial_ = CreateTavroWin32Port();
};

} // namespace

std::unique_ptr<ITavroPort> CreateTavroLinePort()
{
    return std::unique_ptr<ITavroPort>(new TavroLinePort());
}

// The production driver: its line is the one above. Defined here, beside the
// line it makes, so the core builds without it.
TTavroDriver::TTavroDriver() : ownedPort_(CreateTavroLinePort()), port_(ownedPort_.get()) {}

// The port the driver uses in production on a POSIX system: the device or
// network address that the ports file gives the port number.
#include "TavroHeldLine.h"
#include "TavroPosixPort.h"
#include "TavroPosixSerialLine.h"
#include "TavroPosixTcpLine.h"

namespace {

std::string HeldName(const TavroLineName& name)
{
    return name.network ? "tcp " + FormatTavroPortAddress(name.address) : name.device;
}

class TavroPosixPort final : public ITavroPort {
public:
    std::unique_ptr<ITavroLine> Open(std::uint8_t portNumber, std::uint32_t baudRate,
                                     TavroOpenFailure& reason) override
    {
        failure_.clear();
        reason = TavroOpenFailure::NotOpened;
        const std::string port = TavroPortValueName(portNumber);
        TavroLineName name;
        std::string why;
        switch (LookUpTavroPortsFiles(TavroPortsFiles(), portNumber, name, why)) {
            case TavroPortsLookup::Mapped: break;
            case TavroPortsLookup::Malformed:
                failure_ = why + "; the port counts as missing";
                return nullptr;
            case TavroPortsLookup::NotMapped:
                failure_ = port + " is not mapped: add a line '" + port +
                           " = /dev/ttyUSB0' (or HOST:PORT) to ~/.config/tavro/ports.conf or "
                           "/etc/tavro/ports.conf";
                return nullptr;
        }
        std::unique_ptr<ITavroLine> line = OpenTavroLine(name, baudRate, reason, why);
        if (!line)
            failure_ = port + " is mapped to " +
                       (name.network ? FormatTavroPortAddress(name.address) : name.device) + ": " +
                       why;
        return line;
    }

    std::string OpenFailureText() const override { return failure_; }

private:
    std::string failure_;
};

} // namespace

std::unique_ptr<ITavroLine> OpenTavroLine(const TavroLineName& name, std::uint32_t baudRate,
                                          TavroOpenFailure& reason, std::string& why)
{
    reason = TavroOpenFailure::NotOpened;
    const std::string held = HeldName(name);
    if (!TakeTavroPort(held)) {
        why = held + " is already open in this program (another object holds it)";
        return nullptr;
    }
    std::unique_ptr<ITavroLine> line = name.network ? TavroPosixTcpLine::Connect(name.address, why)
                                                    : TavroPosixSerialLine::Open(name.device, why);
    if (line) {
        line = TavroSetUpLine(std::move(line), baudRate, reason);
        if (!line)
            why = held + " refused the line settings at " + std::to_string(baudRate) + " baud";
    }
    if (!line) {
        GiveTavroPort(held);
        return nullptr;
    }
    return HoldTavroPort(held, std::move(line));
}

std::unique_ptr<ITavroPort> CreateTavroLinePort()
{
    return std::unique_ptr<ITavroPort>(new TavroPosixPort());
}

// The port the driver uses in production: the COM device of the number,
// unless the technician mapped that number to a network address.
#include <windows.h>

#include <string>

#include "TavroHeldLine.h"
#include "TavroPort.h"
#include "TavroPortMap.h"
#include "TavroTcpLine.h"

namespace {

std::string SystemText(DWORD code)
{
    char text[256] = {};
    std::string s;
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       text, sizeof text, nullptr))
        s = text;
    while (!s.empty() &&
           (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return "system error " + std::to_string(code) + (s.empty() ? "" : " (" + s + ")");
}

class TavroLinePort final : public ITavroPort {
public:
    std::unique_ptr<ITavroLine> Open(std::uint8_t portNumber, std::uint32_t baudRate,
                                     TavroOpenFailure& reason) override
    {
        failure_.clear();
        const std::string name = TavroPortValueName(portNumber);
        if (!TakeTavroPort(name)) {
            failure_ = name + " is already open in this program (another object holds it)";
            reason = TavroOpenFailure::NotOpened;
            return nullptr;
        }
        std::unique_ptr<ITavroLine> line = OpenFree(portNumber, baudRate, reason);
        if (!line) {
            GiveTavroPort(name);
            return nullptr;
        }
        return HoldTavroPort(name, std::move(line));
    }

    std::string OpenFailureText() const override { return failure_; }

private:
    std::unique_ptr<ITavroLine> OpenFree(std::uint8_t portNumber, std::uint32_t baudRate,
                                         TavroOpenFailure& reason)
    {
        const std::string name = TavroPortValueName(portNumber);
        TavroPortAddress address;
        std::string why;
        switch (LookUpTavroPortMapping(portNumber, address, why)) {
            case TavroPortMapping::Serial: {
                SetLastError(0);
                std::unique_ptr<ITavroLine> line = serial_->Open(portNumber, baudRate, reason);
                if (!line) {
                    const DWORD code = GetLastError();
                    failure_ =
                        name +
                        (reason == TavroOpenFailure::SetupRefused
                             ? " refused the line settings at " + std::to_string(baudRate) + " baud"
                             : std::string(" did not open")) +
                        (code ? ": " + SystemText(code) : std::string());
                }
                return line;
            }
            case TavroPortMapping::Malformed:
                failure_ = why + "; the port counts as missing";
                reason = TavroOpenFailure::NotOpened;
                return nullptr;
            case TavroPortMapping::Network: break;
        }
        std::unique_ptr<ITavroLine> line = TavroTcpLine::Connect(address, why);
        if (!line)
            failure_ = name + " is mapped to " + FormatTavroPortAddress(address) + ": " + why;
        return TavroSetUpLine(std::move(line), baudRate, reason);
    }

    std::unique_ptr<ITavroPort> serial_ = CreateTavroWin32Port();
    std::string failure_;
};

} // namespace

std::unique_ptr<ITavroPort> CreateTavroLinePort()
{
    return std::unique_ptr<ITavroPort>(new TavroLinePort());
}

// The port the driver uses in production: the COM device of the number,
// unless the technician mapped that number to a network address.
#include <windows.h>

#include <mutex>
#include <set>
#include <string>

#include "TavroPort.h"
#include "TavroPortMap.h"
#include "TavroTcpLine.h"

namespace {

// The port numbers that lines of this process hold. Windows gives a COM
// device to one handle at a time, but Wine lets two handles open one, and a
// network converter takes a second connection of the same program as a
// second till; either way two objects would interleave their frames and
// take each other's answers. So a second open of a port this process holds
// fails at once, as Windows does for a COM port.
class HeldPorts {
public:
    bool Take(std::uint8_t portNumber)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_.insert(portNumber).second;
    }
    void Give(std::uint8_t portNumber)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.erase(portNumber);
    }

private:
    std::mutex mutex_;
    std::set<std::uint8_t> held_;
};

HeldPorts& Held()
{
    // Never destroyed: a line in a static object may close while the
    // process ends.
    static HeldPorts* held = new HeldPorts;
    return *held;
}

// A line that keeps its port number taken from open to close (or its
// destruction); everything else goes to the line inside.
class HeldLine final : public ITavroLine {
public:
    HeldLine(std::uint8_t portNumber, std::unique_ptr<ITavroLine> inner)
        : portNumber_(portNumber), inner_(std::move(inner))
    {}
    ~HeldLine() override
    {
        if (held_) Held().Give(portNumber_);
    }
    HeldLine(const HeldLine&) = delete;
    HeldLine& operator=(const HeldLine&) = delete;

    bool Setup(std::uint32_t baudRate) override { return inner_->Setup(baudRate); }
    void Purge() override { inner_->Purge(); }
    bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) override
    {
        return inner_->Write(data, length, written);
    }
    bool ReadByte(std::uint8_t& byte) override { return inner_->ReadByte(byte); }
    bool Close() override
    {
        if (!inner_->Close()) return false;
        if (held_) Held().Give(portNumber_);
        held_ = false;
        return true;
    }
    Revival Revive() override { return inner_->Revive(); }
    std::string Refusal() const override { return inner_->Refusal(); }
    std::string Describe(std::uint32_t baudRate) const override
    {
        return inner_->Describe(baudRate);
    }
    std::uint64_t Milliseconds() override { return inner_->Milliseconds(); }

private:
    std::uint8_t portNumber_;
    std::unique_ptr<ITavroLine> inner_;
    bool held_ = true;
};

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
        if (!Held().Take(portNumber)) {
            failure_ = name + " is already open in this program (another object holds it)";
            reason = TavroOpenFailure::NotOpened;
            return nullptr;
        }
        std::unique_ptr<ITavroLine> line = OpenFree(portNumber, baudRate, reason);
        if (!line) {
            Held().Give(portNumber);
            return nullptr;
        }
        return std::unique_ptr<ITavroLine>(new HeldLine(portNumber, std::move(line)));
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

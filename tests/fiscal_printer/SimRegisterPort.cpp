#include "SimRegisterPort.h"

#include <ctime>
#include <deque>

#include "faults.h"
#include "frame.h"
#include "register.h"
#include "session.h"
#include "tape.h"

namespace {

// 22.12.2026 12:00:00 local time: a register clock that does not move
// under a test.
std::time_t FixedNow()
{
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 22;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

tavro_sim::RegisterSettings RegisterSettingsOf(const SimRegisterPort::Settings& settings)
{
    tavro_sim::RegisterSettings out;
    out.firmware = settings.firmware;
    out.reportMs = 0; // a report answers at once: the line needs no SYN bytes here
    return out;
}

} // namespace

struct SimRegisterPort::Core {
    explicit Core(const Settings& settings)
        : reg(RegisterSettingsOf(settings), tape, [] { return FixedNow(); })
    {
        tape.KeepLines(true);
    }

    tavro_sim::Tape tape;
    tavro_sim::Register reg;
    tavro_sim::FaultSet faults; // none: faults are the scripted fake's job
    tavro_sim::Session session{reg, faults, 0};
    tavro_sim::RequestReader reader;
    std::deque<std::uint8_t> pending; // the register's answer, not yet read
};

class SimRegisterPort::Line final : public ITavroLine {
public:
    explicit Line(SimRegisterPort& port) : port_(port) {}

    bool Setup(std::uint32_t) override { return true; }
    void Purge() override { port_.core->pending.clear(); }

    bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) override
    {
        Core& core = *port_.core;
        for (std::uint32_t i = 0; i < length; ++i) {
            auto frame = core.reader.Feed(data[i]);
            if (!frame) continue;
            if (frame->valid)
                port_.requests.push_back(
                    Request{static_cast<std::uint8_t>(frame->cmd), frame->data});
            // The delays between chunks are the register's printing time;
            // the bytes alone are what the driver reads.
            for (const tavro_sim::Chunk& chunk : core.session.OnFrame(*frame).chunks)
                core.pending.insert(core.pending.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
        written = length;
        return true;
    }

    bool ReadByte(std::uint8_t& byte) override
    {
        // An empty line times out at once: the tests need not wait 3 s.
        Core& core = *port_.core;
        if (core.pending.empty()) return false;
        byte = core.pending.front();
        core.pending.pop_front();
        return true;
    }

    bool Close() override { return true; }

private:
    SimRegisterPort& port_;
};

SimRegisterPort::SimRegisterPort() : SimRegisterPort(Settings{}) {}

SimRegisterPort::SimRegisterPort(const Settings& settings) : core(new Core(settings)) {}

SimRegisterPort::~SimRegisterPort() = default;

const std::vector<std::string>& SimRegisterPort::TapeLines() const
{
    return core->tape.Lines();
}

bool SimRegisterPort::TapeHas(const std::string& utf8) const
{
    for (const std::string& line : TapeLines())
        if (line.find(utf8) != std::string::npos) return true;
    return false;
}

bool SimRegisterPort::ReceiptOpen() const
{
    return core->reg.State().receipt.kind != tavro_sim::ReceiptKind::None;
}

std::unique_ptr<ITavroLine> SimRegisterPort::Open(std::uint8_t, std::uint32_t baudRate,
                                                  TavroOpenFailure& reason)
{
    return TavroSetUpLine(std::unique_ptr<ITavroLine>(new Line(*this)), baudRate, reason);
}

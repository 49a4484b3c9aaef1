#include "TavroHeldLine.h"

#include <mutex>
#include <set>

namespace {

class HeldPorts {
public:
    bool Take(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_.insert(name).second;
    }
    void Give(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.erase(name);
    }

private:
    std::mutex mutex_;
    std::set<std::string> held_;
};

HeldPorts& Held()
{
    // Never destroyed: a line in a static object may close while the
    // process ends.
    static HeldPorts* held = new HeldPorts;
    return *held;
}

class HeldLine final : public ITavroLine {
public:
    HeldLine(std::string name, std::unique_ptr<ITavroLine> inner)
        : name_(std::move(name)), inner_(std::move(inner))
    {}
    ~HeldLine() override
    {
        if (held_) Held().Give(name_);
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
        if (held_) Held().Give(name_);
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
    std::string name_;
    std::unique_ptr<ITavroLine> inner_;
    bool held_ = true;
};

} // namespace

bool TakeTavroPort(const std::string& name)
{
    return Held().Take(name);
}

void GiveTavroPort(const std::string& name)
{
    Held().Give(name);
}

std::unique_ptr<ITavroLine> HoldTavroPort(const std::string& name, std::unique_ptr<ITavroLine> line)
{
    return std::unique_ptr<ITavroLine>(new HeldLine(name, std::move(line)));
}

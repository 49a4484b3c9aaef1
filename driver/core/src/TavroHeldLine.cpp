/*
 * Keeps one process-wide set of port names, so that a name has one holder at a time. A name is
 * claimed with TakeTavroPort first; HoldTavroPort claims nothing itself and wraps a line whose
 * name is already taken. The wrapper gives the name back on a successful close or on destruction.
 */
#include "TavroHeldLine.h"

#include <mutex>
#include <set>

#include "TavroForwardingLine.h"

namespace {

class HeldPorts {
public:
    bool Take(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Test and claim are one step under the lock, so of two threads asking for the same name
        // only one gets true.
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

class HeldLine final : public TavroForwardingLine {
public:
    HeldLine(std::string name, std::unique_ptr<ITavroLine> inner)
        : TavroForwardingLine(std::move(inner)), name_(std::move(name))
    {}
    ~HeldLine() override
    {
        if (held_) Held().Give(name_);
    }
    HeldLine(const HeldLine&) = delete;
    HeldLine& operator=(const HeldLine&) = delete;

    bool Close() override
    {
        if (!TavroForwardingLine::Close()) return false;
        if (held_) Held().Give(name_);
        // Keeps the destructor from giving the name back a second time, when another line may
        // already have taken it.
        held_ = false;
        return true;
    }

private:
    std::string name_;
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

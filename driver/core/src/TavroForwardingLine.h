// A line that wraps another and passes every call through unchanged; the
// lines that add one thing to an open line (a record of what was read, a
// port held for the process) derive from it and override only that.
#pragma once

#include <memory>
#include <utility>

#include "TavroPort.h"

class TavroForwardingLine : public ITavroLine {
public:
    explicit TavroForwardingLine(std::unique_ptr<ITavroLine> inner) : inner_(std::move(inner)) {}

    bool Setup(std::uint32_t baudRate) override { return inner_->Setup(baudRate); }
    void Purge() override { inner_->Purge(); }
    bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) override
    {
        return inner_->Write(data, length, written);
    }
    bool ReadByte(std::uint8_t& byte) override { return inner_->ReadByte(byte); }
    bool Close() override { return inner_->Close(); }
    Revival Revive() override { return inner_->Revive(); }
    std::string Refusal() const override { return inner_->Refusal(); }
    std::string Describe(std::uint32_t baudRate) const override
    {
        return inner_->Describe(baudRate);
    }
    // The inner line's clock: a scripted line plays time faster than the
    // wall clock, and the driver's bounds must run on it.
    std::uint64_t Milliseconds() override { return inner_->Milliseconds(); }

private:
    std::unique_ptr<ITavroLine> inner_;
};

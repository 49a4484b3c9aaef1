// Sits between the driver and its open line and, while armed, keeps every
// byte read during one exchange, so the log shows the answer exactly as it
// came off the line (lead, SYN bytes, stuffing) whatever the exchange made
// of it. Every call goes through to the inner line unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "TavroPort.h"

class TavroRecordingLine final : public ITavroLine {
public:
    // Answers the exchange keeps are bounded; the record keeps this many.
    static constexpr std::size_t kCapacity = 2048;

    explicit TavroRecordingLine(std::unique_ptr<ITavroLine> inner) : inner_(std::move(inner)) {}

    void Arm()
    {
        armed_ = true;
        count_ = 0;
        lost_ = 0;
    }
    void Disarm() { armed_ = false; }
    const std::uint8_t* Bytes() const { return bytes_; }
    std::size_t Count() const { return count_; }
    std::size_t Lost() const { return lost_; } // bytes beyond kCapacity

    bool Setup(std::uint32_t baudRate) override { return inner_->Setup(baudRate); }
    void Purge() override { inner_->Purge(); }
    bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) override
    {
        return inner_->Write(data, length, written);
    }
    bool ReadByte(std::uint8_t& byte) override
    {
        const bool got = inner_->ReadByte(byte);
        if (got && armed_) {
            if (count_ < kCapacity)
                bytes_[count_++] = byte;
            else
                ++lost_;
        }
        return got;
    }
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
    bool armed_ = false;
    std::uint8_t bytes_[kCapacity] = {};
    std::size_t count_ = 0;
    std::size_t lost_ = 0;
};

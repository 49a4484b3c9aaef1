// Sits between the driver and its open line and, while armed, keeps every
// byte read during one exchange, so the log shows the answer exactly as it
// came off the line (lead, SYN bytes, stuffing) whatever the exchange made
// of it. Every call goes through to the inner line unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "TavroForwardingLine.h"

class TavroRecordingLine final : public TavroForwardingLine {
public:
    // Answers the exchange keeps are bounded; the record keeps this many.
    static constexpr std::size_t kCapacity = 2048;

    explicit TavroRecordingLine(std::unique_ptr<ITavroLine> inner)
        : TavroForwardingLine(std::move(inner))
    {}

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

    bool ReadByte(std::uint8_t& byte) override
    {
        const bool got = TavroForwardingLine::ReadByte(byte);
        if (got && armed_) {
            if (count_ < kCapacity)
                bytes_[count_++] = byte;
            else
                ++lost_;
        }
        return got;
    }

private:
    bool armed_ = false;
    std::uint8_t bytes_[kCapacity] = {};
    std::size_t count_ = 0;
    std::size_t lost_ = 0;
};

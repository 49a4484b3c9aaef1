// Sits between the driver and its port and, while armed, keeps every byte
// read during one exchange, so the log shows the answer exactly as it came
// off the line (lead, SYN bytes, stuffing) whatever the exchange made of it.
// Every call of the port seam goes through to the inner port unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TavroPort.h"

class TavroRecordingPort : public ITavroPort {
public:
    // Answers the exchange keeps are bounded; the record keeps this many.
    static constexpr std::size_t kCapacity = 2048;

    explicit TavroRecordingPort(ITavroPort* inner) : inner_(inner) {}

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

    TavroPortHandle Open(std::uint8_t portNumber) override { return inner_->Open(portNumber); }
    bool Setup(TavroPortHandle port, std::uint32_t baudRate) override
    {
        return inner_->Setup(port, baudRate);
    }
    void Purge(TavroPortHandle port) override { inner_->Purge(port); }
    bool Write(TavroPortHandle port, const std::uint8_t* data, std::uint32_t length,
               std::uint32_t& written) override
    {
        return inner_->Write(port, data, length, written);
    }
    bool ReadByte(TavroPortHandle port, std::uint8_t& byte) override
    {
        const bool got = inner_->ReadByte(port, byte);
        if (got && armed_) {
            if (count_ < kCapacity)
                bytes_[count_++] = byte;
            else
                ++lost_;
        }
        return got;
    }
    bool Close(TavroPortHandle port) override { return inner_->Close(port); }
    // The inner line's clock: a scripted line plays time faster than the
    // wall clock, and the driver's bounds must run on it.
    std::uint64_t Milliseconds() override { return inner_->Milliseconds(); }

private:
    ITavroPort* inner_;
    bool armed_ = false;
    std::uint8_t bytes_[kCapacity] = {};
    std::size_t count_ = 0;
    std::size_t lost_ = 0;
};

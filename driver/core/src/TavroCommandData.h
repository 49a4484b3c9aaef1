// Lays out the data part of one request: little-endian numbers and texts
// with a length byte, in a zero-filled buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "TavroDriver.h"
#include "TavroText.h"

class TavroCommandData {
public:
    void Byte(std::uint8_t value) { bytes_[length_++] = value; }
    void Word(std::uint16_t value)
    {
        Byte(static_cast<std::uint8_t>(value));
        Byte(static_cast<std::uint8_t>(value >> 8));
    }
    void Low3(std::uint32_t value)
    {
        Word(static_cast<std::uint16_t>(value));
        Byte(static_cast<std::uint8_t>(value >> 16));
    }
    void Dword(std::uint32_t value)
    {
        Word(static_cast<std::uint16_t>(value));
        Word(static_cast<std::uint16_t>(value >> 16));
    }
    // The length byte (with extra flag bits) and then the first `count`
    // characters of text in the register's character set. false when the
    // conversion failed, or when count is beyond what any command carries
    // (every caller cuts or refuses longer texts first).
    bool Text(const char* text, std::size_t count, std::uint8_t lengthFlags = 0)
    {
        char converted[kMaxText + 1];
        if (count > kMaxText) return false;
        std::memcpy(converted, text, count);
        converted[count] = '\0';
        if (!TavroText::ToDeviceText(converted, converted)) return false;
        Byte(static_cast<std::uint8_t>(count | lengthFlags));
        std::memcpy(bytes_ + length_, converted, count);
        length_ += static_cast<std::uint32_t>(count);
        return true;
    }
    // Six digits as three packed-BCD bytes.
    void SixDigits(const char* digits)
    {
        TavroText::DigitsToBytes(digits, bytes_ + length_, 6);
        length_ += 3;
    }

    const std::uint8_t* Bytes() const { return bytes_; }
    std::uint32_t Length() const { return length_; }

    // No command carries a text longer than this.
    static constexpr std::size_t kMaxText = 50;

private:
    std::uint8_t bytes_[TTavroDriver::kMaxRequestData] = {};
    std::uint32_t length_ = 0;
};

// Length of text cut to limit characters.
inline std::size_t CutLength(const char* text, std::size_t limit)
{
    const std::size_t length = TavroText::BoundedLength(text, limit);
    return length > limit ? limit : length;
}

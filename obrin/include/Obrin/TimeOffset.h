#pragma once
// Obrin::TimeOffset: a signed count of 100-nanosecond ticks. As an instant
// it counts from 1 January 1601 00:00 UTC, the system file-time scale, so
// the two halves of a FILETIME go straight in and out; as a duration it is
// a plain difference (one day is 864 000 000 000 ticks).
//
// Layout (read by Velk): one 64-bit integer, low 32 bits first. The class
// has no virtual members and nothing else.

#include <Obrin/Export.h>

namespace Obrin {

class OBRIN_API TimeOffset {
public:
    static constexpr long long TicksPerMillisecond = 10000;
    static constexpr long long TicksPerSecond = 10000000;
    static constexpr long long TicksPerDay = 864000000000LL;

    TimeOffset() noexcept : value(0) {}
    // `low` is taken as an unsigned 32-bit number: the halves of a FILETIME.
    TimeOffset(int low, int high) noexcept { Set(low, high); }
    explicit TimeOffset(long long ticks) noexcept : value(ticks) {}
    TimeOffset(const TimeOffset& other) noexcept = default;

    void Set(int low, int high) noexcept
    {
        value = static_cast<long long>(
            static_cast<unsigned long long>(static_cast<unsigned int>(high)) << 32 |
            static_cast<unsigned int>(low));
    }

    TimeOffset& operator=(const TimeOffset& other) noexcept = default;
    TimeOffset& operator=(long long ticks) noexcept
    {
        value = ticks;
        return *this;
    }

    // Wrapping 64-bit arithmetic (done unsigned: signed overflow is undefined).
    TimeOffset operator+(const TimeOffset& other) const noexcept
    {
        return TimeOffset(static_cast<long long>(static_cast<unsigned long long>(value) +
                                                 static_cast<unsigned long long>(other.value)));
    }
    TimeOffset operator-(const TimeOffset& other) const noexcept
    {
        return TimeOffset(static_cast<long long>(static_cast<unsigned long long>(value) -
                                                 static_cast<unsigned long long>(other.value)));
    }
    TimeOffset& operator+=(const TimeOffset& other) noexcept { return *this = *this + other; }
    TimeOffset& operator-=(const TimeOffset& other) noexcept { return *this = *this - other; }

    bool operator==(const TimeOffset& other) const noexcept { return value == other.value; }
    bool operator!=(const TimeOffset& other) const noexcept { return value != other.value; }
    bool operator<(const TimeOffset& other) const noexcept { return value < other.value; }
    bool operator<=(const TimeOffset& other) const noexcept { return value <= other.value; }
    bool operator>(const TimeOffset& other) const noexcept { return value > other.value; }
    bool operator>=(const TimeOffset& other) const noexcept { return value >= other.value; }

    long long GetValue() const noexcept { return value; }
    // The two halves of a FILETIME (dwLowDateTime, dwHighDateTime).
    unsigned int GetLow() const noexcept
    {
        return static_cast<unsigned int>(static_cast<unsigned long long>(value));
    }
    unsigned int GetHigh() const noexcept
    {
        return static_cast<unsigned int>(static_cast<unsigned long long>(value) >> 32);
    }

private:
    long long value;
};

} // namespace Obrin

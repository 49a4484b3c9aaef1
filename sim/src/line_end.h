// The register's end of the serial line, whatever carries it: a pty on
// Linux, a COM port on Windows. The serving loop sees only this, so a new
// carrier is one more implementation of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavro_sim {

class LineEnd {
public:
    virtual ~LineEnd() = default;

    // Bytes that arrived, up to size, waiting at most waitMs for the first
    // one: 0 when none came, -1 when the line has failed for good.
    virtual long Read(std::uint8_t* into, std::size_t size, int waitMs) = 0;
    // All of the bytes, or false when the line would not take them (nobody
    // reading for a long while).
    virtual bool Write(const std::uint8_t* bytes, std::size_t size) = 0;
    // Waits until written bytes have left.
    virtual void Drain() = 0;

    // The line speed. On a pty it is the setting the client chose too; on a
    // port of its own it is this end's setting.
    virtual bool SetSpeed(std::uint32_t baud) = 0;
    virtual std::uint32_t Speed() const = 0;

    // Cuts the line as a pulled cable or a reset connection would: a serial
    // line just goes quiet, a network client is dropped.
    virtual void HangUp() {}
};

} // namespace tavro_sim

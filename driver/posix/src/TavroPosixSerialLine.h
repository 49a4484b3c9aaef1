// One serial device on termios: the register's line settings (the speed
// given, 8 data bits, no parity, one stop bit, no flow control, DTR and RTS
// off) and the serial line's exchange rules, each byte read within
// kTavroByteTimeoutMs and a whole request written within it.
//
// The device is held for this process alone, as Windows holds a COM port:
// TIOCEXCL refuses further opens of the tty, and an advisory lock on it
// tells another of our programs (and any program that locks serial devices
// the same way) that the line is taken.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "TavroPort.h"
#include "UniquePosix.h"

class TavroPosixSerialLine final : public ITavroLine {
public:
    // Opens the device for exclusive use; nullptr with the reason in why
    // (English, for the technician: missing, not a serial device, in use).
    static std::unique_ptr<ITavroLine> Open(const std::string& path, std::string& why);

    bool Setup(std::uint32_t baudRate) override;
    void Purge() override;
    bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) override;
    bool ReadByte(std::uint8_t& byte) override;
    bool Close() override;
    std::string Describe(std::uint32_t baudRate) const override;

private:
    TavroPosixSerialLine(std::string path, UniqueFd fd);

    std::string path_;
    UniqueFd fd_;
    // One read takes what has arrived; ReadByte hands it out byte by byte.
    std::uint8_t buffer_[256] = {};
    std::size_t begin_ = 0, end_ = 0;
};

// The register's end of the line on Windows: a COM port, typically the far
// end of a virtual null-modem pair whose other end the POS application opens.
#pragma once

#include <windows.h>

#include <string>

#include "UniqueWin32.h"
#include "line_end.h"

namespace tavro_sim {

class ComPort : public LineEnd {
public:
    ComPort() = default;
    ~ComPort() override;
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    bool Open(int number, std::uint32_t baud, std::string& why);
    const std::string& Name() const { return name; }

    long Read(std::uint8_t* into, std::size_t size, int waitMs) override;
    bool Write(const std::uint8_t* bytes, std::size_t size) override;
    void Drain() override;
    bool SetSpeed(std::uint32_t baud) override;
    std::uint32_t Speed() const override;

private:
    bool SetReadWait(int waitMs);

    UniqueHandle handle;
    std::string name;
    int readWaitMs = -1; // the read time-out the port has now
};

// "the system's text (code N)" for a Win32 error code.
std::string SystemMessage(DWORD code);

} // namespace tavro_sim

// One open COM device through the Win32 serial API. Private to the driver's
// Windows end (and its tests, which read the device's settings back).
#pragma once

#include <windows.h>

#include "TavroPort.h"
#include "UniqueWin32.h"

class TavroWin32Line final : public ITavroLine {
public:
    explicit TavroWin32Line(UniqueHandle handle) : handle_(std::move(handle)) {}

    bool Setup(std::uint32_t baudRate) override;
    void Purge() override;
    bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) override;
    bool ReadByte(std::uint8_t& byte) override;
    bool Close() override;

    HANDLE Handle() const { return handle_.get(); }

private:
    UniqueHandle handle_;
};

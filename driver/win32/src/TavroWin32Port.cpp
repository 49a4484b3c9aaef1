// The production port: a COM device through the Win32 serial API.
#include <windows.h>

#include <cstdio>

#include "TavroWin32Line.h"

namespace {

// The register's line settings are a fixed 28-byte control block on both
// bitnesses.
static_assert(sizeof(DCB) == 28, "device control block of 28 bytes");

class TavroWin32Port final : public ITavroPort {
public:
    std::unique_ptr<ITavroLine> Open(std::uint8_t portNumber, std::uint32_t baudRate,
                                     TavroOpenFailure& reason) override
    {
        // Ports 1 to 9 are opened by their plain name "COMn". Only those are
        // reserved device names: "COM12" would name a file in the current
        // directory (or nothing), so ports from 10 up go through the device
        // namespace, "\\.\COM12", which opens the same device COM12.
        char name[16];
        std::snprintf(name, sizeof name, portNumber >= 10 ? "\\\\.\\COM%u" : "COM%u",
                      static_cast<unsigned>(portNumber));
        UniqueHandle handle(
            CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        std::unique_ptr<ITavroLine> line;
        if (handle) line.reset(new TavroWin32Line(std::move(handle)));
        return TavroSetUpLine(std::move(line), baudRate, reason);
    }
};

} // namespace

std::unique_ptr<ITavroPort> CreateTavroWin32Port()
{
    return std::unique_ptr<ITavroPort>(new TavroWin32Port());
}

bool TavroWin32Line::Setup(std::uint32_t baudRate)
{
    DCB dcb;
    ZeroMemory(&dcb, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = baudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    if (!SetCommState(handle_.get(), &dcb)) return false;

    COMMTIMEOUTS timeouts;
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = kTavroByteTimeoutMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kTavroByteTimeoutMs;
    return SetCommTimeouts(handle_.get(), &timeouts) != FALSE;
}

void TavroWin32Line::Purge()
{
    PurgeComm(handle_.get(), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

bool TavroWin32Line::Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written)
{
    DWORD count = 0;
    const BOOL ok = WriteFile(handle_.get(), data, length, &count, nullptr);
    written = ok ? count : 0;
    return ok != FALSE;
}

bool TavroWin32Line::ReadByte(std::uint8_t& byte)
{
    DWORD count = 0;
    std::uint8_t received = 0;
    if (!ReadFile(handle_.get(), &received, 1, &count, nullptr)) return false;
    if (count != 1) return false; // the read time-out expired
    byte = received;
    return true;
}

bool TavroWin32Line::Close()
{
    if (!handle_) return true;
    if (!CloseHandle(handle_.get())) return false;
    handle_.release();
    return true;
}

#include "com_port.h"

#include "line_speeds.h"

namespace tavro_sim {

namespace {

// The longest a write may take before the answer counts as lost.
constexpr DWORD kWriteStallMs = 2000;

} // namespace

std::string SystemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n && text) {
        int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr,
                                       nullptr);
        out.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), &out[0], size, nullptr, nullptr);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
            out.pop_back();
    }
    if (text) LocalFree(text);
    return (out.empty() ? std::string("system error") : out) + " (code " + std::to_string(code) +
           ")";
}

ComPort::~ComPort() = default;

bool ComPort::Open(int number, std::uint32_t baud, std::string& why)
{
    name = "COM" + std::to_string(number);
    // The device namespace names ports above COM9 too.
    std::string path = "\\\\.\\" + name;
    handle.reset(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             0, nullptr));
    if (!handle) return why = name + ": " + SystemMessage(GetLastError()), false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle.get(), &dcb))
        return why = name + " is not a serial port: " + SystemMessage(GetLastError()), false;
    // 8 data bits, no parity, one stop bit, no flow control: the register's line.
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle.get(), &dcb))
        return why = name + ": cannot set the line: " + SystemMessage(GetLastError()), false;
    if (!SetSpeed(baud))
        return why = name + ": cannot set " + std::to_string(baud) + " baud", false;
    if (!SetReadWait(100)) return why = name + ": " + SystemMessage(GetLastError()), false;
    PurgeComm(handle.get(), PURGE_RXCLEAR | PURGE_TXCLEAR);
    return true;
}

bool ComPort::SetReadWait(int waitMs)
{
    if (waitMs == readWaitMs) return true;
    // Wait up to waitMs for the first byte, then return once the line has
    // been quiet for a moment: a request is read as it comes, not after the
    // whole wait. (The "return at once when one byte is there" setting of
    // MAXDWORD intervals is not honoured everywhere; this one is.)
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = 2;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = static_cast<DWORD>(waitMs > 0 ? waitMs : 1);
    t.WriteTotalTimeoutConstant = kWriteStallMs;
    if (!SetCommTimeouts(handle.get(), &t)) return false;
    readWaitMs = waitMs;
    return true;
}

long ComPort::Read(std::uint8_t* into, std::size_t size, int waitMs)
{
    if (!SetReadWait(waitMs)) return -1;
    DWORD got = 0;
    if (!ReadFile(handle.get(), into, static_cast<DWORD>(size), &got, nullptr)) {
        // A line error (framing, overrun) clears with the error state; the
        // bytes it spoiled show up as a damaged frame.
        DWORD errors = 0;
        if (ClearCommError(handle.get(), &errors, nullptr)) return 0;
        return -1;
    }
    return static_cast<long>(got);
}

bool ComPort::Write(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        DWORD wrote = 0;
        if (!WriteFile(handle.get(), bytes + done, static_cast<DWORD>(size - done), &wrote,
                       nullptr))
            return false;
        if (wrote == 0) return false; // the write time-out ran out
        done += wrote;
    }
    return true;
}

void ComPort::Drain()
{
    FlushFileBuffers(handle.get());
}

bool ComPort::SetSpeed(std::uint32_t baud)
{
    if (!IsSupportedSpeed(baud)) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle.get(), &dcb)) return false;
    dcb.BaudRate = baud;
    return SetCommState(handle.get(), &dcb) != 0;
}

std::uint32_t ComPort::Speed() const
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle.get(), &dcb)) return 0;
    return dcb.BaudRate;
}

} // namespace tavro_sim

// The port seam of the register driver.
//
// TTavroDriver talks to the serial line only through this interface, so the
// exchange rules (stuffing, checksum, sequence, time-outs, incomplete
// frames) can be driven byte for byte by a scripted port in tests, while the
// production back end (CreateTavroLinePort) uses the Win32 serial API, or TCP.
//
// The driver owns the handle: it keeps what Open returned in its own
// portHandle field from OpenPort to ClosePort (or its destruction) and hands
// it back to every other call. A port object may serve one driver at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

// Opaque handle of an open port. For the Win32 back end it is the HANDLE of
// the COM device; nullptr always means "not open" (the platform's invalid
// handle value never leaves the port layer).
typedef void* TavroPortHandle;

// The line waits this long for each single byte, and at most this long for a
// whole request to be written.
constexpr std::uint32_t kTavroByteTimeoutMs = 3000;

class ITavroPort {
public:
    virtual ~ITavroPort() = default;

    // Opens the device "COM<portNumber>" (decimal, no leading zeros) for
    // exclusive synchronous reading and writing. nullptr when the device does
    // not exist, is in use or cannot be opened.
    virtual TavroPortHandle Open(std::uint8_t portNumber) = 0;

    // Applies the line settings (baudRate as given, 8 data bits, no parity,
    // one stop bit, no flow control, DTR and RTS off) and then the time-outs
    // (each byte read returns after at most kTavroByteTimeoutMs, a write must
    // finish within kTavroByteTimeoutMs). false when either is refused; the
    // time-outs are not applied when the line settings were refused.
    virtual bool Setup(TavroPortHandle port, std::uint32_t baudRate) = 0;

    // Aborts pending I/O and discards both buffers. Failure is not reported:
    // the next exchange judges the line by its answer anyway.
    virtual void Purge(TavroPortHandle port) = 0;

    // Writes the whole block in one write. Returns false on failure; written
    // receives the count actually written (0 on failure).
    virtual bool Write(TavroPortHandle port, const std::uint8_t* data, std::uint32_t length,
                       std::uint32_t& written) = 0;

    // Reads one byte, waiting at most kTavroByteTimeoutMs. true with the byte
    // in `byte` when one arrived; false when the time-out expired or the read
    // failed.
    virtual bool ReadByte(TavroPortHandle port, std::uint8_t& byte) = 0;

    // Closes the handle. false when the platform refused the close (the
    // handle then still counts as open).
    virtual bool Close(TavroPortHandle port) = 0;

    // A steady clock in milliseconds, by which the driver bounds one whole
    // exchange that the register keeps alive. Lines that play time faster
    // than the wall clock (a scripted port in tests) give their own.
    virtual std::uint64_t Milliseconds()
    {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
};

// The Win32 serial API alone.
std::unique_ptr<ITavroPort> CreateTavroWin32Port();

// The production back end: the Win32 serial API, or a TCP connection for a
// port number mapped to a network address (TavroPortMap.h).
std::unique_ptr<ITavroPort> CreateTavroLinePort();

// The port seam of the register driver.
//
// TTavroDriver talks to the register only through these two interfaces, so
// the exchange rules (stuffing, checksum, sequence, time-outs, incomplete
// frames) can be driven byte for byte by a scripted port in tests, while
// the production back end (CreateTavroLinePort, driver/win32) opens the
// Win32 serial device or a TCP connection. One back end per line, as
// libserialport keeps one per platform: a port opens a line object, and
// that object alone knows what it runs on.
//
// The driver owns the line it opened from OpenPort to ClosePort (or its
// destruction). A port object may serve one driver at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// The line waits this long for each single byte, and at most this long for a
// whole request to be written.
constexpr std::uint32_t kTavroByteTimeoutMs = 3000;

// One open line. Destroying it releases what it holds without a word;
// Close is the call that can report a refusal.
class ITavroLine {
public:
    virtual ~ITavroLine() = default;

    // Applies the line settings (baudRate as given, 8 data bits, no parity,
    // one stop bit, no flow control, DTR and RTS off) and then the time-outs
    // (each byte read returns after at most kTavroByteTimeoutMs, a write must
    // finish within kTavroByteTimeoutMs). false when either is refused; the
    // time-outs are not applied when the line settings were refused. A line
    // whose speed is not its own (a network converter's) accepts any.
    virtual bool Setup(std::uint32_t baudRate) = 0;

    // Aborts pending I/O and discards both buffers. Failure is not reported:
    // the next exchange judges the line by its answer anyway.
    virtual void Purge() = 0;

    // Writes the whole block in one write. Returns false on failure; written
    // receives the count actually written (0 on failure).
    virtual bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) = 0;

    // Reads one byte, waiting at most kTavroByteTimeoutMs. true with the byte
    // in `byte` when one arrived; false when the time-out expired or the read
    // failed.
    virtual bool ReadByte(std::uint8_t& byte) = 0;

    // Closes the line. false when the platform refused the close (the line
    // then still counts as open).
    virtual bool Close() = 0;

    // A line that can lose its far end and get it back (a network
    // connection) connects again here, at most once, when the far end had
    // gone: the driver calls it before each exchange. Revived means the line
    // is a new connection, whose far end the driver identifies before it
    // sends anything else; Steady covers everything else (a line that was
    // never lost, or is still lost and then behaves as a dead line).
    enum class Revival { Steady, Revived };
    virtual Revival Revive() { return Revival::Steady; }

    // Why the far end will not serve this line, in English for the
    // technician ("in use by another client": a network converter or the
    // simulator that closed the connection before answering anything, as
    // it does while it serves another client); empty when nothing is known
    // against it. Asked after an exchange that got no answer.
    virtual std::string Refusal() const { return {}; }

    // What the line is, as the exchange log's first line for a port says
    // it: "serial 9600", "= tcp 192.168.1.50:4001".
    virtual std::string Describe(std::uint32_t baudRate) const
    {
        return "serial " + std::to_string(baudRate);
    }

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

// Why Open gave no line.
enum class TavroOpenFailure : std::uint8_t {
    None,         // it gave one
    NotOpened,    // no such port, in use, mapped to nothing valid, no connection
    SetupRefused, // opened, but the line settings were refused (and it was closed)
};

// Opens lines: a factory that picks what a port number stands for.
class ITavroPort {
public:
    virtual ~ITavroPort() = default;

    // Opens port "COM<portNumber>" (decimal, no leading zeros) for exclusive
    // synchronous reading and writing and sets it up at baudRate. The line,
    // or nullptr with the reason.
    virtual std::unique_ptr<ITavroLine> Open(std::uint8_t portNumber, std::uint32_t baudRate,
                                             TavroOpenFailure& reason) = 0;

    // Why the last Open gave no line, in English for the technician (the
    // system's error code and text of a serial device; a refused or timed
    // out connection, a name that did not resolve, a malformed mapping);
    // empty when there is nothing to add to the reason.
    virtual std::string OpenFailureText() const { return {}; }
};

// The second half of every Open: sets the line up, and closes it when that
// is refused.
std::unique_ptr<ITavroLine> TavroSetUpLine(std::unique_ptr<ITavroLine> line, std::uint32_t baudRate,
                                           TavroOpenFailure& reason);

// The Win32 serial API alone.
std::unique_ptr<ITavroPort> CreateTavroWin32Port();

// The production back end: the Win32 serial API, or a TCP connection for a
// port number mapped to a network address (TavroPortMap.h).
std::unique_ptr<ITavroPort> CreateTavroLinePort();

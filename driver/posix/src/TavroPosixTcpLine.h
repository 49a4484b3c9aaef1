// The register's byte stream over a TCP connection (POSIX sockets), with the
// serial line's exchange rules and the same revival as the Windows line: a
// connection the far end drops is a dead line for the rest of that
// exchange, and before the next one (Revive) the line connects again, once,
// within kTavroConnectTimeoutMs; the driver identifies the register at the
// far end before it uses the new connection. A far end that closes before
// it ever answered is serving another client ("in use by another client").
//
// Reads are buffered: one recv takes whatever has arrived, and ReadByte
// hands it out byte by byte.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "TavroPort.h"
#include "TavroPortMap.h"
#include "UniquePosix.h"

class TavroPosixTcpLine final : public ITavroLine {
public:
    // Connects within kTavroConnectTimeoutMs, the name's resolution
    // included; nullptr with the reason in why (English: refused, timed out
    // after N ms, name not resolved) otherwise.
    static std::unique_ptr<ITavroLine> Connect(const TavroPortAddress& address, std::string& why);

    // The speed of a network line is the converter's business.
    bool Setup(std::uint32_t) override { return true; }
    void Purge() override;
    bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) override;
    bool ReadByte(std::uint8_t& byte) override;
    bool Close() override;
    Revival Revive() override;
    std::string Refusal() const override;
    std::string Describe(std::uint32_t baudRate) const override;

private:
    TavroPosixTcpLine(const TavroPortAddress& address, UniqueFd socket);
    void Dropped();

    TavroPortAddress address_;
    UniqueFd socket_;
    bool dropped_ = false;  // the far end closed or the connection failed
    bool answered_ = false; // a byte ever came on this connection
    bool busy_ = false;     // closed by the far end before it answered anything
    std::uint8_t buffer_[4096] = {};
    std::size_t begin_ = 0, end_ = 0;
};

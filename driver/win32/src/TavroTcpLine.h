// The register's byte stream over a TCP connection (Winsock), with the
// serial line's exchange rules: one write of a whole request within
// kTavroByteTimeoutMs, bytes handed out one at a time with the
// kTavroByteTimeoutMs wait, a purge that drops what has arrived. The line
// speed means nothing here and is accepted as it is.
//
// Reads are buffered: one recv takes whatever has arrived (a whole answer,
// as a rule), and ReadByte hands it out byte by byte, waiting only when the
// buffer is empty. A select and a recv for every byte cost more than the
// network itself.
//
// A connection the far end drops behaves like a dead serial line for the
// rest of that exchange: what is written is lost, nothing is read, so the
// exchange ends in drNoAnswer or drIncompleteAnswer, as it would on a cut
// cable. Before the next exchange (Revive) the line connects again, once,
// within kTavroConnectTimeoutMs; the driver identifies the register at the
// far end before it uses the new connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "TavroPort.h"
#include "TavroPortMap.h"

class TavroTcpLine final : public ITavroLine {
public:
    ~TavroTcpLine() override;
    TavroTcpLine(const TavroTcpLine&) = delete;
    TavroTcpLine& operator=(const TavroTcpLine&) = delete;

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
    struct Connection;
    TavroTcpLine(const TavroPortAddress& address, std::unique_ptr<Connection> connection);

    TavroPortAddress address_;
    std::unique_ptr<Connection> connection_; // null once closed
};

// The register's byte stream over a TCP connection (Winsock), with the
// serial line's exchange rules: one write of a whole request within
// kTavroByteTimeoutMs, bytes read one at a time with the kTavroByteTimeoutMs
// wait, a purge that drops what has arrived. The line speed means nothing
// here and is accepted as it is.
//
// A connection the far end drops behaves from then on like a dead serial
// line: what is written is lost, nothing is read. So an exchange cut short
// ends in drNoAnswer or drIncompleteAnswer, as it would on a cut cable,
// and not in a write error the serial line never gives.
#pragma once

#include <cstdint>
#include <memory>

#include "TavroPort.h"
#include "TavroPortMap.h"

class TavroTcpLine final : public ITavroLine {
public:
    ~TavroTcpLine() override;
    TavroTcpLine(const TavroTcpLine&) = delete;
    TavroTcpLine& operator=(const TavroTcpLine&) = delete;

    // Connects within kTavroConnectTimeoutMs; nullptr when the name does not
    // resolve, the connection is refused or nobody answers in time.
    static std::unique_ptr<ITavroLine> Connect(const TavroPortAddress& address);

    // The speed of a network line is the converter's business.
    bool Setup(std::uint32_t) override { return true; }
    void Purge() override;
    bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) override;
    bool ReadByte(std::uint8_t& byte) override;
    bool Close() override;

private:
    struct Connection;
    explicit TavroTcpLine(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> connection_; // null once closed
};

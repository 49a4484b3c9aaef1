// The register's byte stream over a TCP connection (Winsock), with the
// serial line's exchange rules: one write of a whole request within
// kTavroByteTimeoutMs, bytes read one at a time with the kTavroByteTimeoutMs
// wait, a purge that drops what has arrived. The line speed means nothing
// here and is accepted as it is.
//
// A connection the far end drops behaves like a dead serial line until the
// next exchange: what is written is lost, nothing is read. So an exchange
// cut short ends in drNoAnswer or drIncompleteAnswer, as it would on a cut
// cable, and not in a write error the serial line never gives. The purge
// that starts the next exchange connects again (within
// kTavroConnectTimeoutMs), as a cable plugged back in carries the next
// request.
#pragma once

#include <cstdint>
#include <set>

#include "TavroPort.h"
#include "TavroPortMap.h"

class TavroTcpLine {
public:
    TavroTcpLine() = default;
    ~TavroTcpLine();
    TavroTcpLine(const TavroTcpLine&) = delete;
    TavroTcpLine& operator=(const TavroTcpLine&) = delete;

    // Connects within kTavroConnectTimeoutMs; nullptr when the name does not
    // resolve, the connection is refused or nobody answers in time.
    TavroPortHandle Connect(const TavroPortAddress& address);

    // Whether the handle is a connection of this line.
    bool Owns(TavroPortHandle port) const;

    void Purge(TavroPortHandle port);
    bool Write(TavroPortHandle port, const std::uint8_t* data, std::uint32_t length,
               std::uint32_t& written);
    bool ReadByte(TavroPortHandle port, std::uint8_t& byte);
    bool Close(TavroPortHandle port);

private:
    std::set<TavroPortHandle> connections_;
};

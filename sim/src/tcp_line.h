// The register's line on a TCP port, beside the serial one: what a serial-
// to-Ethernet converter in front of a register offers, and the simplest
// line a POS developer on Windows can point a mapped port at.
//
// One client at a time, as a serial line has one far end. A connection that
// comes while a client is served is closed at once (the second till learns
// at its first request that nobody answers, and nothing it sent is left to
// be carried out later); when the client goes, the next one is taken.
// While nobody is connected the line reads as silent and what is written
// to it is lost, as on a serial line with no cable in it.
#pragma once

#include <cstdint>
#include <string>

#include "line_end.h"
#include "listen_address.h"

namespace tavro_sim {

class TcpLine : public LineEnd {
public:
    TcpLine();
    ~TcpLine() override;
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;

    bool Listen(const std::string& wanted, std::string& why);
    // "127.0.0.1:41234", the port the system chose included.
    const std::string& Address() const { return address; }
    bool HasClient() const;

    // Also takes or turns away a waiting connection, and lets a client go
    // that hung up (0: nothing came).
    long Read(std::uint8_t* into, std::size_t size, int waitMs) override;
    bool Write(const std::uint8_t* bytes, std::size_t size) override;
    void Drain() override {}
    // The network has no line speed: it keeps the one the register was set
    // to, for the record of frames.
    bool SetSpeed(std::uint32_t baud) override
    {
        speed = baud;
        return true;
    }
    std::uint32_t Speed() const override { return speed; }

private:
    void Accept();
    void DropClient(const char* why);
    bool ClientGone() const;

    // Sockets as the system's integer handles (a SOCKET on Windows).
    std::intptr_t listener, client;
    std::string address, clientName;
    std::uint32_t speed = 9600;
};

} // namespace tavro_sim

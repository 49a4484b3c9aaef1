// From one record read off the line to the bytes that answer it: invalid
// frames, injected faults, the register's reply, and the lead and SYN bytes
// around the answer frame.
#pragma once

#include <string>
#include <vector>

#include "faults.h"
#include "frame.h"
#include "register.h"

namespace tavro_sim {

// Write bytes after waiting delayMs.
struct Chunk {
    int delayMs = 0;
    Bytes bytes;
};

struct Outcome {
    std::vector<Chunk> chunks;
    std::uint32_t newBaud = 0; // switch the line after the chunks are out
    // For the record of frames.
    std::string lead = "none"; // ack, nak, syn or none
    int error = -1;            // error byte answered, -1 when no frame went out
    int status1 = -1;
    bool executed = false;
    std::string fault; // the injected fault, if any
    // The power went once the request was carried out: nothing is sent and
    // the simulator stops.
    bool powerCut = false;
};

// The frame body with a chosen checksum byte, stuffed.
Bytes StuffedFrameWithChecksum(const Bytes& body, std::uint8_t checksum);

class Session {
public:
    Session(Register& reg, FaultSet& faults, int synIntervalMs)
        : reg(reg), faults(faults), synIntervalMs(synIntervalMs)
    {}

    Outcome OnFrame(const ReceivedFrame& frame);

private:
    Register& reg;
    FaultSet& faults;
    int synIntervalMs;
};

} // namespace tavro_sim

// Sends an answer's chunks down the pty, optionally paced at a baud rate.
#pragma once

#include <atomic>
#include <vector>

#include "session.h"

namespace tavro_sim {

class LineWriter {
public:
    LineWriter(int fd, std::uint32_t paceBaud, const std::atomic<bool>& stop)
        : fd(fd), paceBaud(paceBaud), stop(stop)
    {}

    // False when the line would not take the bytes (nobody reading for long).
    bool Send(const std::vector<Chunk>& chunks);

private:
    bool WriteBytes(const Bytes& bytes);
    bool SleepMs(long ms);

    int fd;
    std::uint32_t paceBaud;
    const std::atomic<bool>& stop;
};

} // namespace tavro_sim

// Sends an answer's chunks down the line, optionally paced at a baud rate.
#pragma once

#include <atomic>
#include <vector>

#include "line_end.h"
#include "session.h"

namespace tavro_sim {

class LineWriter {
public:
    LineWriter(LineEnd& line, std::uint32_t paceBaud, const std::atomic<bool>& stop)
        : line(line), paceBaud(paceBaud), stop(stop)
    {}

    // False when the line would not take the bytes (nobody reading for long).
    bool Send(const std::vector<Chunk>& chunks);

private:
    bool WriteBytes(const Bytes& bytes);
    bool SleepMs(long ms);

    LineEnd& line;
    std::uint32_t paceBaud;
    const std::atomic<bool>& stop;
};

} // namespace tavro_sim

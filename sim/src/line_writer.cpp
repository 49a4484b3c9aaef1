#include "line_writer.h"

#include <chrono>
#include <thread>

namespace tavro_sim {

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps in short steps so that a stop request is seen soon.
bool SleepUntil(Clock::time_point until, const std::atomic<bool>& stop)
{
    constexpr auto kStep = std::chrono::milliseconds(50);
    while (!stop) {
        auto now = Clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(until - now < kStep ? until - now : kStep);
    }
    return false;
}

} // namespace

bool LineWriter::SleepMs(long ms)
{
    return SleepUntil(Clock::now() + std::chrono::milliseconds(ms), stop);
}

bool LineWriter::WriteBytes(const Bytes& bytes)
{
    if (!paceBaud) return line.Write(bytes.data(), bytes.size());
    // Paced: one byte at a time, each at its own slot on the line, 10 bits a byte.
    const auto start = Clock::now();
    for (std::size_t done = 0; done < bytes.size();) {
        if (stop || !line.Write(bytes.data() + done, 1)) return false;
        ++done;
        auto slot = start + std::chrono::nanoseconds(static_cast<long long>(done) * 10 *
                                                     1000000000LL / paceBaud);
        if (!SleepUntil(slot, stop)) return done == bytes.size();
    }
    return true;
}

bool LineWriter::Send(const std::vector<Chunk>& chunks)
{
    for (const Chunk& c : chunks) {
        if (c.delayMs > 0 && !SleepMs(c.delayMs)) return false;
        if (!WriteBytes(c.bytes)) return false;
    }
    return true;
}

} // namespace tavro_sim

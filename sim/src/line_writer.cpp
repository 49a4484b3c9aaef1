#include "line_writer.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace tavro_sim {

namespace {

constexpr int kWriteStallMs = 2000;

timespec AddNs(timespec t, long long ns)
{
    ns += t.tv_nsec;
    t.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    t.tv_nsec = static_cast<long>(ns % 1000000000LL);
    return t;
}

} // namespace

bool LineWriter::SleepMs(long ms)
{
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until = AddNs(until, ms * 1000000LL);
    while (!stop) {
        int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        if (rc == 0) return true;
        if (rc != EINTR) return false;
    }
    return false;
}

bool LineWriter::WriteBytes(const Bytes& bytes)
{
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::size_t done = 0;
    while (done < bytes.size() && !stop) {
        // Paced: one byte at a time, each at its own slot on the line.
        std::size_t n = paceBaud ? 1 : bytes.size() - done;
        ssize_t w = write(fd, bytes.data() + done, n);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            if (paceBaud) {
                timespec slot =
                    AddNs(start, static_cast<long long>(done) * 10 * 1000000000LL / paceBaud);
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &slot, nullptr) == EINTR &&
                       !stop) {}
            }
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, kWriteStallMs) <= 0) return false;
    }
    return done == bytes.size();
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

// The fuzzer's bytes are what reaches the simulator's line: frames, broken
// frames and garbage in any mix.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frame.h"

namespace {

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "sim_request_reader_fuzz: %s\n", what);
    std::abort();
}

void Check(const tavro_sim::ReceivedFrame& frame)
{
    // A record is never bigger than the reader's limit (a garbage record
    // may hold one more byte: the DLE it took for a frame start).
    if (frame.raw.size() > tavro_sim::kMaxRawFrame + 1) Broken("record past the frame limit");
    if (frame.valid && (frame.garbage || frame.seq < 0 || frame.cmd < 0))
        Broken("valid frame without sequence and command");
    if (frame.valid &&
        frame.raw != tavro_sim::RequestFrame(static_cast<std::uint8_t>(frame.seq),
                                             static_cast<std::uint8_t>(frame.cmd), frame.data))
        Broken("valid frame does not encode back to its bytes");
    if (!frame.valid && frame.reason.empty()) Broken("broken frame without a reason");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tavro_sim::RequestReader reader;
    for (std::size_t i = 0; i < size; ++i)
        if (auto frame = reader.Feed(data[i])) Check(*frame);
    for (int i = 0; i < 3; ++i)
        if (auto frame = reader.Flush()) Check(*frame);
    if (reader.Pending()) Broken("bytes pending after the line went quiet");
    return 0;
}

// The fuzzer's bytes drive one simulated register: control lines (faults,
// settings) and requests with any command and data, through the session
// that answers them.
//
// Input: a first byte picks the firmware (and so the protocol level), then
// record after record:
//   0 mod 3  control line: length byte, then the text
//   1 mod 3  request: command byte, data length byte, data
//   2 mod 3  raw line bytes: length byte, then the bytes for the reader
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "control_commands.h"
#include "faults.h"
#include "frame.h"
#include "register.h"
#include "session.h"
#include "tape.h"

namespace {

using namespace tavro_sim;

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "sim_session_fuzz: %s\n", what);
    std::abort();
}

void Answer(Session& session, const ReceivedFrame& frame)
{
    const Outcome out = session.OnFrame(frame);
    std::size_t bytes = 0;
    for (const Chunk& chunk : out.chunks) {
        if (chunk.delayMs < 0) Broken("negative delay");
        bytes += chunk.bytes.size();
    }
    // An oversize fault may ask for up to its own limit; nothing else grows.
    if (bytes > 200000) Broken("answer without bound");
    if (out.executed && !frame.valid) Broken("a broken frame carried out");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    Tape tape;
    RegisterSettings settings;
    static const char* const kFirmware[] = {"ЖМ-01", "ЖК-01", "08-01", ""};
    settings.firmware = kFirmware[data[0] % 4];
    settings.fiscalMode = data[0] & 4;
    std::time_t now = 1798000000;
    Register reg(settings, tape, [&now] { return now; });
    FaultSet faults;
    Session session(reg, faults, 500);
    RequestReader reader;
    std::uint8_t sequence = 1;

    std::size_t at = 1;
    auto byte = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    int records = 0;
    while (at < size && records++ < 200) {
        const std::uint8_t kind = byte() % 3;
        if (kind == 0) {
            std::string line;
            for (std::size_t n = byte(); n > 0 && at < size; --n)
                line.push_back(static_cast<char>(byte()));
            bool quit = false;
            const std::string reply = RunControlCommand(line, reg, faults, quit);
            if (reply.rfind("ok", 0) != 0 && reply.rfind("error: ", 0) != 0)
                Broken("control answer neither ok nor error");
        } else if (kind == 1) {
            const std::uint8_t command = byte();
            Bytes request;
            for (std::size_t n = byte(); n > 0 && at < size; --n) request.push_back(byte());
            for (std::uint8_t b : RequestFrame(sequence, command, request))
                if (auto frame = reader.Feed(b)) Answer(session, *frame);
            sequence = static_cast<std::uint8_t>(sequence % 254 + 1);
            now += 61;
        } else {
            for (std::size_t n = byte(); n > 0 && at < size; --n)
                if (auto frame = reader.Feed(byte())) Answer(session, *frame);
            if (auto frame = reader.Flush()) Answer(session, *frame);
        }
    }
    return 0;
}

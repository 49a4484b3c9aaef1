/*
 * Sets the simulated register up from the command line and then serves it. Start-up options go
 * into the register's state first, and a state file, when there is one, is read over them.
 * Afterwards one loop turns line bytes into frames, has a session execute them, logs the outcome
 * and sends the answer. Control commands work on the same register through a handler that takes
 * the same mutex, and both paths write the state file before they let the lock go.
 */
#include "serving.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "control_commands.h"
#include "line_writer.h"
#include "oem866.h"
#include "session.h"
#include "state_file.h"

namespace tavro_sim {

namespace {

// The clock option is applied first, then date and time on top of it, so they can be combined. The
// comma in each refusal assigns the message and then returns false.
bool ApplyClock(const Options& o, Register& reg, std::string& why)
{
    if (!o.clock.empty() && !SetClockFromText(o.clock, reg))
        return why = o.clockSource +
                     " wants DD.MM.YYYY HH:MM:SS, YYYY-MM-DDTHH:MM:SS, DD.MM.YYYY (2000-2099), "
                     "+HOURS, -HOURS or now: " +
                     o.clock,
               false;
    if (o.date.empty() && o.time.empty()) return true;
    // Starts from the register's present time, so a date given alone keeps the time of day and the
    // reverse.
    std::tm t = reg.Now();
    if (!o.date.empty()) {
        int d, m, y;
        char tail;
        // The extra %c catches trailing text: "22.12.2026" converts three fields and passes,
        // "22.12.2026x" converts four and is refused. The count is tested first, so unset numbers
        // are never looked at.
        if (std::sscanf(o.date.c_str(), "%d.%d.%d%c", &d, &m, &y, &tail) != 3 ||
            !IsCalendarDate(d, m, y) || y < 2000 || y > 2099)
            return why = "--date wants DD.MM.YYYY (2000-2099): " + o.date, false;
        // struct tm counts months from 0 and years from 1900: 22.12.2026 is stored as 22, 11, 126.
        t.tm_mday = d, t.tm_mon = m - 1, t.tm_year = y - 1900;
    }
    if (!o.time.empty()) {
        int h, mi, s;
        char tail;
        if (std::sscanf(o.time.c_str(), "%d:%d:%d%c", &h, &mi, &s, &tail) != 3 || h < 0 || h > 23 ||
            mi < 0 || mi > 59 || s < 0 || s > 59)
            return why = "--time wants HH:MM:SS: " + o.time, false;
        t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    }
    reg.SetClock(t);
    return true;
}

// A frame left half-way is recorded once the line has been quiet this long.
constexpr auto kQuietFlush = std::chrono::milliseconds(500);
// How long one wait on the line lasts, which bounds how late a stop is seen.
constexpr int kReadSliceMs = 100;

} // namespace

bool PrepareRegister(const Options& o, Register& reg, FaultSet& faults, std::string& why)
{
    reg.State().cash = o.cash;
    reg.State().baud = o.baud;
    if (!ApplyClock(o, reg, why)) return false;
    for (const std::string& faultText : o.faults) {
        FaultRule rule;
        if (!ParseFault(faultText, rule, why)) return why = "--fault: " + why, false;
        faults.Add(rule);
    }
    if (o.state.empty()) return true;
    std::string reason;
    // Comes last, so cash and clock offset kept in the file win over the options. A missing file
    // is written at once, which makes an unusable path fail at start-up; a damaged one is left
    // untouched.
    switch (LoadStateFile(o.state, reg.State(), reason)) {
        case StateLoad::Loaded: return true;
        case StateLoad::Missing:
            // A new register: its memory starts now.
            if (!SaveStateFile(o.state, reg.State(), reason))
                return why = "--state: " + reason, false;
            return true;
        case StateLoad::Damaged: break;
    }
    return why = "the state file " + o.state + " is damaged: " + reason +
                 "; nothing was read from it. Move it away to start a new register.",
           false;
}

void SharedRegister::KeepState()
{
    if (statePath.empty()) return;
    std::string why;
    if (!SaveStateFile(statePath, reg.State(), why))
        std::fprintf(stderr, "tavro-sim: the state is not kept: %s\n", why.c_str());
}

std::string RegisterSummary(const Register& reg, std::uint32_t baud)
{
    const RegisterState& s = reg.State();
    Bytes fw = s.firmware;
    // Cuts the copy at its first zero byte, so padding does not reach the text.
    fw.erase(std::find(fw.begin(), fw.end(), 0), fw.end());
    return " (firmware " + (s.firmwareInStatus ? OemToUtf8(fw) : std::string("none")) +
           ", protocol level " + std::to_string(s.level) + ", " + std::to_string(baud) + " baud)";
}

ControlHandler MakeControlHandler(SharedRegister& shared, std::atomic<bool>& stop)
{
    // Captures by reference: shared and stop must outlive the handler.
    return [&shared, &stop](const std::string& line) {
        bool quit = false;
        std::string reply;
        {
            std::lock_guard<std::mutex> hold(shared.lock);
            reply = RunControlCommand(line, shared.reg, shared.faults, quit);
            shared.KeepState();
        }
        if (quit) stop = true;
        return reply;
    };
}

bool ServeLine(LineEnd& line, SharedRegister& shared, FrameLog& frameLog,
               const ServeSettings& settings, const std::atomic<bool>& stop, std::string& why)
{
    using Clock = std::chrono::steady_clock;
    Session session(shared.reg, shared.faults, settings.synIntervalMs);
    LineWriter writer(line, settings.paceBaud, stop);
    RequestReader reader;
    const auto started = Clock::now();
    auto lastByte = started;

    auto handle = [&](const ReceivedFrame& frame) {
        Outcome outcome;
        bool noise = false;
        {
            // Held for the register's work only; sending, with its delays, happens unlocked so
            // that control commands need not wait for it.
            std::lock_guard<std::mutex> hold(shared.lock);
            // A pty passes every byte whatever speed the client set; on a
            // real line a request at the wrong speed is noise to the register.
            const std::uint32_t registerBaud = shared.reg.State().baud;
            noise = settings.strictSpeed && line.Speed() != registerBaud;
            if (noise)
                outcome.fault = "speed=" + std::to_string(registerBaud);
            else
                outcome = session.OnFrame(frame);
            // Saved before anything is sent, so an answer never precedes the attempt to keep its
            // effect. A power cut passes here too.
            if (outcome.executed) shared.KeepState();
            if (outcome.powerCut) shared.poweredOff = true;
        }
        double t = std::chrono::duration<double>(Clock::now() - started).count();
        frameLog.Write(FrameLogLine(t, frame, outcome, line.Speed()));
        if (noise || outcome.powerCut) return;
        if (!writer.Send(outcome.chunks))
            std::fprintf(stderr, "tavro-sim: nobody reads the line; answer dropped\n");
        if (outcome.hangUp) line.HangUp();
        // Reached even when the answer was dropped. Draining first lets the last bytes leave at
        // the old speed; 0 means no change.
        if (outcome.newBaud) {
            line.Drain();
            if (!line.SetSpeed(outcome.newBaud))
                std::fprintf(stderr, "tavro-sim: cannot switch the line speed\n");
        }
    };

    while (!stop && !shared.poweredOff) {
        std::uint8_t buf[4096];
        long n = line.Read(buf, sizeof buf, kReadSliceMs);
        if (n < 0) return why = "the line failed", false;
        if (n == 0) {
            // Quiet is tested only when a read slice ends empty, so a partial frame is flushed
            // some 500 to 600 ms after its last bytes.
            if (reader.Pending() && Clock::now() - lastByte >= kQuietFlush)
                if (auto frame = reader.Flush()) handle(*frame);
            continue;
        }
        lastByte = Clock::now();
        // One read may bring several frames. A stop request does not interrupt them, a power cut
        // discards the rest.
        for (long i = 0; i < n && !shared.poweredOff; ++i)
            if (auto frame = reader.Feed(buf[i])) handle(*frame);
        // Dark at once: nothing more is read, answered or carried out.
        if (shared.poweredOff) return true;
    }
    return true;
}

} // namespace tavro_sim

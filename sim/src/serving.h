// What both programs share between the command line and their line and
// control ends: the register set up from the options, the loop that serves
// requests on a line, and the control commands run against the same state.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "faults.h"
#include "frame_log.h"
#include "line_end.h"
#include "options.h"
#include "register.h"

namespace tavro_sim {

// The clock, the cash and the armed faults of the command line, then the
// register's memory from --state when that file exists (and the file made
// when it does not). False with a reason for the user, a damaged state
// file among them.
bool PrepareRegister(const Options& o, Register& reg, FaultSet& faults, std::string& why);

// " (firmware ЖМ-01, protocol level 1, 9600 baud)" of the ready line.
std::string RegisterSummary(const Register& reg, std::uint32_t baud);

// The register as the line and the control channel share it: the control
// ends run on threads of their own, so every use of the state holds lock.
struct SharedRegister {
    Register& reg;
    FaultSet& faults;
    std::mutex lock;
    std::string statePath; // "" without --state
    // Set when a power cut stopped the simulator: the program ends at once.
    std::atomic<bool> poweredOff{false};

    // Writes the state file, if any; a failure is reported on standard
    // error and the register goes on (with lock held).
    void KeepState();
};

// One control line answered, with "quit" turned into a stop request.
using ControlHandler = std::function<std::string(const std::string& line)>;
ControlHandler MakeControlHandler(SharedRegister& shared, std::atomic<bool>& stop);

struct ServeSettings {
    std::uint32_t paceBaud = 0;
    int synIntervalMs = 500;
    // A request at another speed than the register's is noise: no answer.
    bool strictSpeed = false;
};

// Both programs serve their lines as their command line says.
inline ServeSettings ServeSettingsOf(const Options& o)
{
    ServeSettings settings;
    settings.paceBaud = o.pace;
    settings.synIntervalMs = o.synIntervalMs;
    settings.strictSpeed = o.strictSpeed;
    return settings;
}

// Answers requests on the line until stop is set; false with a reason when
// the line fails for good.
bool ServeLine(LineEnd& line, SharedRegister& shared, FrameLog& frameLog,
               const ServeSettings& settings, const std::atomic<bool>& stop, std::string& why);

} // namespace tavro_sim

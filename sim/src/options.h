// The command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "register.h"

namespace tavro_sim {

struct Options {
    std::string link; // Linux: a symlink to the pty
    bool forceLink = false;
    int port = 0; // Windows: the COM port served
    std::string tape;
    std::string frames;
    std::string control; // a Unix socket path; on Windows a pipe name
    std::string tcp;     // [HOST:]PORT
    std::string state;   // the register's memory across restarts
    bool quiet = false;
    bool strictSpeed = false; // a request at another line speed gets no answer
    std::uint32_t baud = 9600;
    std::uint32_t pace = 0; // 0: answer as fast as the pty takes it
    int synIntervalMs = 500;
    std::vector<std::string> faults;
    // The register clock at start, in the forms of the control channel's
    // "set clock=", and where it came from, for a message that names it.
    std::string clock;
    std::string clockSource = "--clock";
    std::string date; // DD.MM.YYYY
    std::string time; // HH:MM:SS
    std::int64_t cash = 0;
    RegisterSettings reg;
    bool help = false;
    bool version = false;
};

// False with a message for the user on a bad command line.
bool ParseOptions(int argc, char** argv, Options& out, std::string& why);
std::string HelpText();

// A test run starts every simulator on one chosen clock without touching
// each command line: TAVRO_SIM_CLOCK gives the start clock where the command
// line names none (--clock, --date, --time win over it).
void ClockFromEnvironment(Options& o);

} // namespace tavro_sim

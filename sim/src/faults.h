// Line faults injected on request: for the next request, the next N, every
// request, or only for one command code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bytes.h"

namespace tavro_sim {

enum class LineFault {
    None,
    Silence,     // no answer at all; the request is not carried out
    Nak,         // NAK lead and a frame; not carried out
    Busy,        // SYN lead and a frame; not carried out
    BadChecksum, // carried out, answer checksum off by one
    BadSequence, // carried out, answer with another sequence byte
    BadCommand,  // carried out, answer with another command byte
    Truncated,   // carried out, answer without its closing DLE ETX
    Oversize,    // carried out, answer with too many data bytes
    Delay,       // carried out, answer after a silent pause
    Slow,        // carried out, ACK and SYN bytes for a while, then the answer
};

struct FaultRule {
    LineFault line = LineFault::None;
    int oversizeData = 1100;             // data bytes of an oversize answer
    int delayMs = 0;                     // Delay and Slow
    std::optional<std::uint8_t> error;   // device error byte; the request is not carried out
    std::optional<std::uint8_t> status1; // status bits added to the answer
    std::optional<std::uint8_t> status3;
    int synLead = 0;        // SYN bytes before the lead byte (a register at work); carried out
    int synIntervalMs = -1; // spacing of this answer's SYN bytes; -1: the simulator's own
    int cmd = -1;           // only requests with this code; -1 any
    int count = 1;          // requests it applies to; -1 every one
    int skip = 0;           // matching requests let through before it applies
    std::string text;       // as given, for the record

    // Whether the register still carries the request out.
    bool Executes() const
    {
        return !error && line != LineFault::Silence && line != LineFault::Nak &&
               line != LineFault::Busy;
    }
};

// "nak", "error=21 cmd=0x09 count=2", "status=0x02 count=always", "oversize=300",
// "synlead=5", "slow=11000 syn=10"...
// On a bad fault text returns false and says why.
bool ParseFault(const std::string& faultText, FaultRule& rule, std::string& why);

// Words ParseFault knows, for --help and error messages.
const char* FaultSyntax();

// A power cut armed on the control channel: the register carries out the
// Nth request from now (of one command code, if given) and goes dark before
// it answers.
struct PowerCut {
    int cmd = -1; // -1: any request
    int nth = 1;
};

// "", "3", "cmd=0x14", "2 cmd=0x12": false with a reason on anything else.
bool ParsePowerCut(const std::string& words, PowerCut& cut, std::string& why);

class FaultSet {
public:
    void Add(const FaultRule& rule) { rules.push_back(rule); }
    void Clear() { rules.clear(), powerCut.reset(); }
    void ArmPowerCut(const PowerCut& cut) { powerCut = cut; }
    // Counts one request carried out; true when the power goes with it.
    bool PowerCutDue(std::uint8_t cmd);
    bool Empty() const { return rules.empty(); }
    // The first rule that applies to a request with this code, used up by one.
    std::optional<FaultRule> Take(std::uint8_t cmd);
    std::string Describe() const;

private:
    std::vector<FaultRule> rules;
    std::optional<PowerCut> powerCut;
};

} // namespace tavro_sim

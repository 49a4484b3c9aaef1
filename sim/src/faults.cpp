/*
 * Parses fault and power-cut texts into rules and decides which request each rule hits. ParseFault
 * and ParsePowerCut only fill a structure, and the caller arms it through FaultSet. From then on
 * Take picks and uses up a rule for a request's command code, while PowerCutDue separately counts
 * requests carried out. Both change the stored counters, so asking twice for one request uses up
 * two turns.
 */
#include "faults.h"

#include <cstdlib>
#include <sstream>

namespace tavro_sim {

namespace {

struct Word {
    const char* name;
    LineFault line;
};

// Several words may map to one fault: "checksum" and "seq" are short forms that FaultSyntax does
// not list.
const Word kWords[] = {
    {"silence", LineFault::Silence},
    {"nak", LineFault::Nak},
    {"busy", LineFault::Busy},
    {"badchecksum", LineFault::BadChecksum},
    {"checksum", LineFault::BadChecksum},
    {"badseq", LineFault::BadSequence},
    {"seq", LineFault::BadSequence},
    {"badcmd", LineFault::BadCommand},
    {"truncated", LineFault::Truncated},
    {"oversize", LineFault::Oversize},
    {"delay", LineFault::Delay},
    {"slow", LineFault::Slow},
};

// Reads a whole number within low..high. Base 0 accepts decimal, 0x hex and leading-zero octal, so
// 0x10 is 16, 010 is 8 and 09 is refused at the 9. Empty text is refused first, because strtol
// would give 0 for it. An overflowing number is clamped by strtol and then fails the range check
// of the callers here. On failure out may still have been written, so it counts only after true.
bool Number(const std::string& text, long low, long high, long& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 0);
    return *end == 0 && out >= low && out <= high;
}

} // namespace

const char* FaultSyntax()
{
    return "silence | nak | busy | badchecksum | badseq | badcmd |\n"
           "truncated | oversize[=N] | delay=MS | slow=MS, and/or\n"
           "error=N, status=BITS, status3=N, synlead[=N] (N SYN\n"
           "bytes before the lead, 3 if not given), syn=MS (spacing\n"
           "of this answer's SYN bytes); scope: cmd=CODE,\n"
           "skip=N (let N requests through first), count=N or\n"
           "count=always (default: the next request).\n"
           "silence, nak, busy and error= leave the request undone;\n"
           "the others carry it out, then answer as asked";
}

// Reads words in any order, each either a fault or a limit on its scope. "slow=11000 syn=10" gives
// line Slow, delayMs 11000 and synIntervalMs 10. The rule is reset first and filled word by word,
// so after a false return it may be half filled and must not be armed. Apart from a second line
// fault, a repeated key replaces the earlier value.
bool ParseFault(const std::string& faultText, FaultRule& rule, std::string& why)
{
    rule = FaultRule{};
    rule.text = faultText;
    std::istringstream in(faultText);
    std::string token;
    // Set by words that alter an answer, not by cmd, count or skip: "cmd=0x09 count=2" alone says
    // where but not what, and is refused at the end.
    bool any = false;
    while (in >> token) {
        std::string key = token, value;
        bool hasValue = false;
        if (auto eq = token.find('='); eq != std::string::npos) {
            key = token.substr(0, eq);
            value = token.substr(eq + 1);
            hasValue = true;
        }
        long v = 0;
        if (key == "cmd") {
            if (!Number(value, 0, 255, v)) return why = "cmd wants a code 0..255: " + token, false;
            rule.cmd = static_cast<int>(v);
            continue;
        }
        if (key == "count") {
            if (value == "always") {
                // A count of -1 never runs out, since Take lowers positive counts only.
                rule.count = -1;
            } else if (Number(value, 1, 1000000, v)) {
                rule.count = static_cast<int>(v);
            } else {
                return why = "count wants a number from 1 or 'always': " + token, false;
            }
            continue;
        }
        if (key == "skip") {
            if (!Number(value, 1, 1000000, v))
                return why = "skip wants a number of requests from 1: " + token, false;
            rule.skip = static_cast<int>(v);
            continue;
        }
        if (key == "error" || key == "status" || key == "status3") {
            if (!Number(value, 0, 255, v))
                return why = key + " wants a byte value: " + token, false;
            auto& field = key == "error"    ? rule.error
                          : key == "status" ? rule.status1
                                            : rule.status3;
            field = static_cast<std::uint8_t>(v);
            any = true;
            continue;
        }
        if (key == "synlead") {
            // The value is optional here, so a bare "synlead" passes and means 3 bytes, while
            // "synlead=" has an empty value and is refused.
            if (hasValue && !Number(value, 1, 1000000, v))
                return why = "synlead wants a count of SYN bytes from 1: " + token, false;
            rule.synLead = hasValue ? static_cast<int>(v) : 3;
            any = true;
            continue;
        }
        if (key == "syn") {
            if (!Number(value, 0, 60000, v))
                return why = "syn wants the milliseconds between SYN bytes: " + token, false;
            rule.synIntervalMs = static_cast<int>(v);
            any = true;
            continue;
        }
        const Word* word = nullptr;
        for (const Word& w : kWords)
            if (key == w.name) word = &w;
        if (!word) return why = "unknown fault '" + token + "'; known: " + FaultSyntax(), false;
        // A rule has room for one line fault, but error, status and SYN settings can stand beside
        // it, as in "nak status=0x02".
        if (rule.line != LineFault::None)
            return why = "one line fault per rule: " + faultText, false;
        rule.line = word->line;
        any = true;
        if (word->line == LineFault::Oversize && hasValue) {
            if (!Number(value, 1, 4096, v))
                return why = "oversize wants 1..4096 data bytes: " + token, false;
            rule.oversizeData = static_cast<int>(v);
        } else if (word->line == LineFault::Delay || word->line == LineFault::Slow) {
            // Delay and Slow need their time: without one, the empty value fails in Number.
            if (!Number(value, 0, 600000, v))
                return why = key + " wants milliseconds: " + token, false;
            rule.delayMs = static_cast<int>(v);
        } else if (hasValue) {
            return why = key + " takes no value: " + token, false;
        }
    }
    if (!any) return why = "no fault given; known: " + std::string(FaultSyntax()), false;
    return true;
}

// Rules are tried in the order they were added and at most one is used per request. With "nak
// skip=2", two matching requests pass, the third is answered with the fault and the rule is gone.
// An earlier rule with count=always and no cmd hides all later ones.
std::optional<FaultRule> FaultSet::Take(std::uint8_t cmd)
{
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it->cmd >= 0 && it->cmd != cmd) continue;
        if (it->skip > 0) {
            // Let through, and no later rule is tried for this request.
            --it->skip;
            return std::nullopt;
        }
        // Copied before the erase, which destroys the stored rule.
        FaultRule taken = *it;
        if (it->count > 0 && --it->count == 0) rules.erase(it);
        return taken;
    }
    return std::nullopt;
}

bool ParsePowerCut(const std::string& words, PowerCut& cut, std::string& why)
{
    cut = PowerCut{};
    std::istringstream in(words);
    std::string token;
    bool counted = false;
    while (in >> token) {
        long v = 0;
        if (token.rfind("cmd=", 0) == 0) {
            if (!Number(token.substr(4), 0, 255, v))
                return why = "cmd wants a code 0..255: " + token, false;
            // A code needs its "cmd=" prefix; a bare 0x14 is read as the count 20.
            cut.cmd = static_cast<int>(v);
        } else if (!counted && Number(token, 1, 1000000, v)) {
            cut.nth = static_cast<int>(v);
            counted = true;
        } else {
            return why = "powercut wants [N] [cmd=CODE]: " + token, false;
        }
    }
    return true;
}

bool FaultSet::PowerCutDue(std::uint8_t cmd)
{
    if (!powerCut || (powerCut->cmd >= 0 && powerCut->cmd != cmd)) return false;
    // nth falls by one per matching request: armed with 3 it goes 2, 1, 0, and the third request
    // returns true. The cut is then disarmed, so it happens once.
    if (--powerCut->nth > 0) return false;
    powerCut.reset();
    return true;
}

std::string FaultSet::Describe() const
{
    std::string out;
    if (powerCut)
        out = "powercut " + std::to_string(powerCut->nth) +
              (powerCut->cmd >= 0 ? " cmd=" + std::to_string(powerCut->cmd) : std::string());
    for (const FaultRule& r : rules) {
        if (!out.empty()) out += "; ";
        // The text is shown as it was typed, so "nak count=3" after one use reads "nak count=3 (2
        // left)". A rule with count=always shows no remainder.
        out += r.text;
        if (r.count > 0) out += " (" + std::to_string(r.count) + " left)";
    }
    return out.empty() ? "none" : out;
}

} // namespace tavro_sim

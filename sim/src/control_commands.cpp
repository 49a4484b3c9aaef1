#include "control_commands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tavro_sim {

const char* ControlHelp()
{
    // The line breaks suit a terminal; on the control channel ServeReady turns them into spaces,
    // which keeps the answer to one line.
    return "fault FAULT | clear | faults | state | ping | quit |\n"
           "powercut [N] [cmd=CODE] (carry out the Nth request, of\n"
           "that code if given, then stop without answering) |\n"
           "set paper=out|ok | set fiscal=0|1 | set drawer=open|closed |\n"
           "set session=long|ok | set cash=N |\n"
           "set clock=+HOURS|-HOURS|now|DD.MM.YYYY HH:MM:SS";
}

namespace {

// Accepts 1 and 0 beside the two words, and leaves out untouched on anything else, so a caller may
// pass a state field directly.
bool Flag(const std::string& value, const char* on, const char* off, bool& out)
{
    if (value == on || value == "1") return out = true, true;
    if (value == off || value == "0") return out = false, true;
    return false;
}

} // namespace

bool SetClockFromText(const std::string& value, Register& reg)
{
    if (value == "now") {
        reg.State().clockOffset = 0;
        return true;
    }
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
        char* end = nullptr;
        double hours = std::strtod(value.c_str(), &end);
        // About a hundred years either way is room enough for any test.
        if (*end != 0 || !std::isfinite(hours) || std::fabs(hours) > 876000) return false;
        reg.ShiftClock(static_cast<std::int64_t>(std::llround(hours * 3600)));
        return true;
    }
    std::tm t{};
    int d = 0, m = 0, y = 0, h = 0, mi = 0, sec = 0;
    char tail = 0;
    int n = std::sscanf(value.c_str(), "%d.%d.%d %d:%d:%d%c", &d, &m, &y, &h, &mi, &sec, &tail);
    if (n != 6 && n != 3) {
        n = std::sscanf(value.c_str(), "%d-%d-%dT%d:%d:%d%c", &y, &m, &d, &h, &mi, &sec, &tail);
        if (n != 6) return false;
    }
    if (!IsCalendarDate(d, m, y) || y < 2000 || y > 2099 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        sec < 0 || sec > 59)
        return false;
    t.tm_mday = d, t.tm_mon = m - 1, t.tm_year = y - 1900;
    t.tm_hour = h, t.tm_min = mi, t.tm_sec = sec;
    reg.SetClock(t);
    return true;
}

namespace {

std::string Set(const std::string& assignment, Register& reg)
{
    auto eq = assignment.find('=');
    if (eq == std::string::npos) return "error: set wants KEY=VALUE";
    std::string key = assignment.substr(0, eq), value = assignment.substr(eq + 1);
    RegisterState& s = reg.State();
    bool ok = false;
    if (key == "paper") {
        bool out = false;
        ok = Flag(value, "out", "ok", out);
        if (ok) s.paperOut = out;
    } else if (key == "fiscal") {
        ok = Flag(value, "1", "0", s.fiscalMode);
    } else if (key == "drawer") {
        bool open = false;
        ok = Flag(value, "open", "closed", open);
        if (ok) {
            s.drawerOpen = open;
            s.drawerOpenedAt = std::time(nullptr);
        }
    } else if (key == "session") {
        ok = Flag(value, "long", "ok", s.sessionTooLong);
    } else if (key == "clock") {
        ok = SetClockFromText(value, reg);
        if (ok) return "ok clock=" + reg.ClockText();
    } else if (key == "cash") {
        char* end = nullptr;
        long long v = std::strtoll(value.c_str(), &end, 10);
        ok = !value.empty() && *end == 0 && v >= 0 && v <= 0x7FFFFFFF;
        if (ok) s.cash = v;
    } else {
        return "error: unknown setting '" + key + "'";
    }
    return ok ? "ok" : "error: bad value for " + key + ": " + value;
}

} // namespace

std::string RunControlCommand(const std::string& line, Register& reg, FaultSet& faults, bool& quit)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    std::string rest;
    std::getline(in, rest);
    // With nothing but spaces left, find_first_not_of gives npos and the erase empties the text.
    rest.erase(0, rest.find_first_not_of(' '));
    if (verb.empty()) return "error: empty command; commands: " + std::string(ControlHelp());
    if (verb == "fault") {
        FaultRule rule;
        std::string why;
        if (!ParseFault(rest, rule, why)) return "error: " + why;
        faults.Add(rule);
        return "ok armed " + rest;
    }
    if (verb == "powercut") {
        PowerCut cut;
        std::string why;
        if (!ParsePowerCut(rest, cut, why)) return "error: " + why;
        faults.ArmPowerCut(cut);
        return "ok armed powercut" + (rest.empty() ? std::string() : " " + rest);
    }
    if (verb == "clear") {
        faults.Clear();
        return "ok";
    }
    if (verb == "faults") return "ok " + faults.Describe();
    if (verb == "state") return "ok " + reg.Describe();
    if (verb == "set") return Set(rest, reg);
    if (verb == "ping") return "ok";
    if (verb == "quit") {
        // Only the flag is set here; stopping is up to the caller, so the "ok" can still be sent.
        quit = true;
        return "ok";
    }
    if (verb == "help") return std::string("ok ") + ControlHelp();
    return "error: unknown command '" + verb + "'; commands: " + ControlHelp();
}

} // namespace tavro_sim

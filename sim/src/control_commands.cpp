#include "control_commands.h"

#include <cstdlib>
#include <sstream>

namespace tavro_sim {

const char* ControlHelp()
{
    return "fault FAULT | clear | faults | state | ping | quit |\n"
           "set paper=out|ok | set fiscal=0|1 | set drawer=open|closed |\n"
           "set session=long|ok | set cash=N";
}

namespace {

bool Flag(const std::string& value, const char* on, const char* off, bool& out)
{
    if (value == on || value == "1") return out = true, true;
    if (value == off || value == "0") return out = false, true;
    return false;
}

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
    rest.erase(0, rest.find_first_not_of(' '));
    if (verb.empty()) return "error: empty command; commands: " + std::string(ControlHelp());
    if (verb == "fault") {
        FaultRule rule;
        std::string why;
        if (!ParseFault(rest, rule, why)) return "error: " + why;
        faults.Add(rule);
        return "ok armed " + rest;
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
        quit = true;
        return "ok";
    }
    if (verb == "help") return std::string("ok ") + ControlHelp();
    return "error: unknown command '" + verb + "'; commands: " + ControlHelp();
}

} // namespace tavro_sim

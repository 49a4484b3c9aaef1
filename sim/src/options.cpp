/*
 * Turns the command line into an Options object and writes the help text that describes it.
 * ParseOptions walks the arguments once, checks numbers against their ranges and stores each value
 * as it goes, stopping at the first bad one with the reason in why. ClockFromEnvironment has to
 * run after it, since it only fills in a clock the command line left open. HelpText takes the
 * fault and control syntax from the modules that parse them, but the options themselves are
 * written out separately in the help and in the parser, so a new one must be added to both.
 */
#include "options.h"

#include <cstdlib>

#include "control_commands.h"
#include "listen_address.h"
#include "faults.h"
#include "oem866.h"
#include "line_speeds.h"

namespace tavro_sim {

namespace {

// Continuation lines of a multi-line text, moved under the option texts.
std::string Indented(const std::string& text)
{
    // The first line is left as it is because the caller has already written its 23 spaces, the
    // column where option descriptions start: "a\nb" becomes "a", a newline, 23 spaces and "b".
    std::string out;
    for (char c : text) {
        out.push_back(c);
        if (c == '\n') out += std::string(23, ' ');
    }
    return out;
}

// Base 0 lets strtoll read the prefix, so "0x1F" is 31 and "010" is octal 8. Text after the
// digits, as in "12x", leaves end short of the terminator and fails. A number too big for long
// long is clamped to its limit, which lies outside every range used in this file. On failure out
// may already be overwritten, so callers must use it only after true.
bool Number(const std::string& text, long long low, long long high, long long& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 0);
    return *end == 0 && out >= low && out <= high;
}

} // namespace

std::string HelpText()
{
    // Adjacent literals are joined at compile time, which is what lets the preprocessor branches
    // swap lines in the middle of the text. This first run ends in 23 spaces, so the first line of
    // the fault syntax lands in the description column and Indented lines up the rest.
    return std::string(
               "Usage: tavro-sim [OPTION]...\n"
#ifdef _WIN32
               "Plays the Tavro fiscal register on a COM port: answers its serial protocol,\n"
               "keeps receipts, day registers, counters and cash, and prints a paper tape.\n"
#else
               "Plays the Tavro fiscal register on a pty: answers its serial protocol, keeps\n"
               "receipts, day registers, counters and cash, and prints a paper tape.\n"
#endif
               "\n"
               "Line:\n"
#ifdef _WIN32
               "  --port N             serve COMN (1-255), the far end of a null-modem pair or\n"
               "                       cable whose other end the POS application opens\n"
#else
               "  --link PATH          also make PATH a symlink to the pty slave, e.g.\n"
               "                       $WINEPREFIX/dosdevices/com5 for a Windows program's COM5;\n"
               "                       removed again on exit\n"
               "  --force-link         replace PATH even when it links to a live device\n"
#endif
               "  --tcp [HOST:]PORT    also listen on TCP (HOST 127.0.0.1 unless given; PORT 0\n"
               "                       picks a free one), one client at a time; a Windows\n"
               "                       port mapped with tavro-cli port map reaches it there\n"
               "  --baud N             line speed at start (default 9600)\n"
               "  --pace BAUD          send answer bytes no faster than BAUD, 10 bits a byte\n"
               "  --strict-speed       hear a request sent at another speed than the register's\n"
               "                       as noise and answer nothing, as a real line would\n"
               "  --report-ms MS       printing time of a report (default 600); SYN bytes after\n"
               "                       the ACK keep the line alive meanwhile\n"
               "  --syn-interval MS    gap between those SYN bytes (default 500)\n"
               "\n"
               "Register:\n"
               "  --firmware TEXT      firmware version in the status answer (default ЖМ-01):\n"
               "                       ЖМ-01, ЖМ-02 give protocol level 1, ЖК-01 level 2, any\n"
               "                       other text level 0; 'none' leaves the version out of the\n"
               "                       answer (level 0); level0, level1, level2 stand for\n"
               "                       08-01, ЖМ-01, ЖК-01\n"
               "  --serial TEXT        serial number, 10 characters (default ТС00000001)\n"
               "  --fiscal-number TEXT fiscal number, 10 characters (default 3600000001)\n"
               "  --fiscal             the register is fiscalised: its date cannot be set\n"
               "  --prog-pass N        programming password 0..255 (default 0)\n"
               "  --rep-pass N         report password 0..255 (default 0)\n"
               "  --cash N             cash in the drawer at start, smallest units (default 0)\n"
               "  --clock WHEN         the register clock at start: DD.MM.YYYY HH:MM:SS,\n"
               "                       YYYY-MM-DDTHH:MM:SS, DD.MM.YYYY, +HOURS, -HOURS or now\n"
               "                       (default: the environment's TAVRO_SIM_CLOCK, else the\n"
               "                       host's clock)\n"
               "  --date DD.MM.YYYY    date of the register clock (default: the host's)\n"
               "  --time HH:MM:SS      time of the register clock (default: the host's)\n"
               "  --fiscal-memory N    room for N Z reports (default: no limit); once full the\n"
               "                       status carries 0x04 and a Z report is refused (error 8)\n"
               "  --state FILE         keep the register's memory in FILE across restarts and\n"
               "                       power cuts: counters, cash, receipt numbers, Z reports,\n"
               "                       tax table, cashiers, the open receipt, the clock. An\n"
               "                       existing FILE wins over --cash, --date, --time, --baud,\n"
               "                       --fiscal and the passwords; a damaged one is refused\n"
               "\n"
               "Output:\n"
               "  --tape FILE          append the paper tape to FILE (UTF-8)\n"
#ifdef _WIN32
               "  --quiet              do not print the tape on the console\n"
#else
               "  --quiet              do not print the tape on standard output\n"
#endif
               "  --frames FILE        append one line per request received (code, sequence,\n"
               "                       data, validity, the answer given)\n"
               "\n"
               "Faults and control:\n"
               "  --fault FAULT         arm a fault from the start (repeatable). FAULT:\n"
               "                       ") +
           Indented(FaultSyntax()) +
           "\n"
           "                       e.g. 'nak', 'error=21 cmd=0x09', 'status=0x02 count=always'\n"
#ifdef _WIN32
           "  --control NAME       take commands on the named pipe \\\\.\\pipe\\NAME (of this\n"
           "                       user, this computer), one per line, each answered by one\n"
           "                       line 'ok ...' or 'error: ...':\n"
#else
           "  --control PATH       take commands on the Unix socket PATH, one per line, each\n"
           "                       answered by one line 'ok ...' or 'error: ...':\n"
#endif
           "                       " +
           Indented(ControlHelp()) +
           "\n"
           "\n"
#ifdef _WIN32
           "  --ask NAME COMMAND   send COMMAND to the simulator listening on the pipe NAME\n"
           "                       and print its answer (exit code 0 for 'ok', 1 otherwise)\n"
#endif
           "  --help               this text\n"
           "  --version            the simulator's version\n"
           "\n"
#ifdef _WIN32
           "Once it listens it prints one line: tavro-sim: ready on COMN. Ctrl+C stops it.\n"
#else
           "Once it listens it prints one line: tavro-sim: ready on /dev/pts/N [linked as PATH].\n"
           "SIGINT or SIGTERM stop it; the link and the control socket are removed.\n"
#endif
           "With --tcp, the line before it is: tavro-sim: listening on HOST:PORT.\n";
}

// On false, o keeps whatever was stored before the bad option, so the caller should not go on with
// it. A repeated option overwrites its earlier value, except --fault, which collects.
bool ParseOptions(int argc, char** argv, Options& o, std::string& why)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        // Kept apart from value so that "--tape=" counts as a given, empty value and does not
        // swallow the next argument.
        bool hasInline = false;
        if (arg.rfind("--", 0) == 0) {
            // Only the first '=' splits, so "--fault=error=21 cmd=0x09" gives the option --fault
            // with the value "error=21 cmd=0x09".
            if (auto eq = arg.find('='); eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInline = true;
            }
        }
        // Fetches the option's value, from after the '=' or from the next argument, in which case
        // it moves the loop's own i past it. The next argument is taken even if it starts with a
        // dash: that is how "--clock -24" works, and also why "--tape --quiet" names a file
        // "--quiet". The comma expressions assign first and then yield the bool.
        auto need = [&](std::string& into) {
            if (hasInline) return into = value, true;
            if (i + 1 >= argc) return why = arg + " needs a value", false;
            into = argv[++i];
            return true;
        };
        long long n = 0;
        std::string v;
        if (arg == "--help" || arg == "-h") {
            // Only a flag is set and parsing goes on, so later arguments are still checked.
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--strict-speed") {
            o.strictSpeed = true;
        } else if (arg == "--quiet" || arg == "-q") {
            o.quiet = true;
#ifdef _WIN32
        } else if (arg == "--port") {
            if (!need(v)) return false;
            if (!Number(v, 1, 255, n))
                return why = "--port wants a COM port number 1..255: " + v, false;
            o.port = static_cast<int>(n);
#else
        } else if (arg == "--force-link") {
            o.forceLink = true;
        } else if (arg == "--fiscal") {
            o.reg.fiscalMode = true;
        } else if (arg == "--link") {
            if (!need(o.link)) return false;
#endif
        } else if (arg == "--tape") {
            if (!need(o.tape)) return false;
        } else if (arg == "--frames") {
            if (!need(o.frames)) return false;
        } else if (arg == "--control") {
            if (!need(o.control)) return false;
        } else if (arg == "--tcp") {
            if (!need(o.tcp)) return false;
            std::string host;
            std::uint16_t port = 0;
            // Parsed here only to refuse a bad address early; host and port are dropped, and o.tcp
            // keeps the text for the code that opens the port.
            if (!ParseListenAddress(o.tcp, host, port, why)) return false;
        } else if (arg == "--baud") {
            if (!need(v)) return false;
            // The range check runs first, so the cast to 32 bits only ever sees 1..4000000;
            // IsSupportedSpeed then narrows that to the speeds the register offers.
            if (!Number(v, 1, 4000000, n) || !IsSupportedSpeed(static_cast<std::uint32_t>(n)))
                return why = "--baud: unsupported line speed " + v, false;
            o.baud = static_cast<std::uint32_t>(n);
        } else if (arg == "--pace") {
            if (!need(v)) return false;
            // LineWriter treats a pace of 0 as unpaced, so the range keeps 0 out. At the lowest
            // rate, 50 baud, ten bits a byte make one byte every 200 ms.
            if (!Number(v, 50, 4000000, n))
                return why = "--pace wants a rate of 50..4000000 baud: " + v, false;
            o.pace = static_cast<std::uint32_t>(n);
        } else if (arg == "--report-ms" || arg == "--syn-interval") {
            if (!need(v)) return false;
            // A report may take no time at all, but the gap between SYN bytes must be at least 1
            // ms; both stop at ten minutes. The assignment below chooses its target with a
            // conditional, which works only while both fields have the same type.
            if (!Number(v, arg == "--report-ms" ? 0 : 1, 600000, n))
                return why = arg + " wants milliseconds: " + v, false;
            (arg == "--report-ms" ? o.reg.reportMs : o.synIntervalMs) = static_cast<int>(n);
        } else if (arg == "--firmware") {
            if (!need(v)) return false;
            if (v == "none")
                v = "";
            else if (v == "level0")
                v = "08-01";
            else if (v == "level1")
                v = "ЖМ-01";
            else if (v == "level2")
                v = "ЖК-01";
            // Counted in characters, not bytes: "ЖМ-01" takes seven bytes in UTF-8 but is five
            // characters and fits.
            if (Utf8Length(v) > 5) return why = "--firmware: at most 5 characters: " + v, false;
            o.reg.firmware = v;
        } else if (arg == "--serial" || arg == "--fiscal-number") {
            if (!need(v)) return false;
            if (Utf8Length(v) > 10) return why = arg + ": at most 10 characters: " + v, false;
            (arg == "--serial" ? o.reg.serialNumber : o.reg.fiscalNumber) = v;
        } else if (arg == "--prog-pass" || arg == "--rep-pass") {
            if (!need(v)) return false;
            // The limit of 255 is what makes the cast to one byte lossless.
            if (!Number(v, 0, 255, n)) return why = arg + " wants 0..255: " + v, false;
            (arg == "--prog-pass" ? o.reg.progPassword : o.reg.repPassword) =
                static_cast<std::uint8_t>(n);
        } else if (arg == "--cash") {
            if (!need(v)) return false;
            // The upper limit is the largest signed 32-bit value, in the smallest currency units.
            if (!Number(v, 0, 0x7FFFFFFF, n))
                return why = "--cash wants 0..2147483647: " + v, false;
            o.cash = n;
        } else if (arg == "--state") {
            if (!need(o.state)) return false;
            // Only "--state=" or an empty argument gets here. It is refused because an empty
            // o.state means that no state file was asked for.
            if (o.state.empty()) return why = "--state wants a file name", false;
        } else if (arg == "--fiscal-memory") {
            if (!need(v)) return false;
            // Starts at 1, since having no limit is expressed by leaving the option out.
            if (!Number(v, 1, 100000, n))
                return why = "--fiscal-memory wants a number of Z reports 1..100000: " + v, false;
            o.reg.fiscalMemory = static_cast<int>(n);
        } else if (arg == "--clock") {
            if (!need(o.clock)) return false;
            // The clock text is not checked here. Its source is stored with it, because the same
            // field can also be filled from the environment.
            o.clockSource = "--clock";
        } else if (arg == "--date") {
            if (!need(o.date)) return false;
        } else if (arg == "--time") {
            if (!need(o.time)) return false;
        } else if (arg == "--fault") {
            if (!need(v)) return false;
            FaultRule rule;
            // The parsed rule is thrown away: this call only checks the text, so that a typo stops
            // the start with ParseFault's reason behind the option's name.
            if (!ParseFault(v, rule, why)) return why = "--fault: " + why, false;
            // The text itself is kept, in command-line order, which matters because FaultSet takes
            // the first rule that applies.
            o.faults.push_back(v);
        } else {
            // Words without dashes end up here too, as the program takes no positional arguments.
            return why = "unknown option " + arg + " (see --help)", false;
        }
    }
    return true;
}

void ClockFromEnvironment(Options& o)
{
    // Any one of the three options shuts the variable out completely: with --time 08:00:00 given,
    // TAVRO_SIM_CLOCK=+24 is ignored and not combined with it.
    if (!o.clock.empty() || !o.date.empty() || !o.time.empty()) return;
    const char* clock = std::getenv("TAVRO_SIM_CLOCK");
    // A variable set to nothing counts as unset; the null test must come first, as getenv returns
    // null for a missing one.
    if (clock == nullptr || *clock == 0) return;
    o.clock = clock;
    o.clockSource = "TAVRO_SIM_CLOCK";
}

} // namespace tavro_sim

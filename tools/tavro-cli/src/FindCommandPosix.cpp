#include "FindCommand.h"

#include <signal.h>

#include <atomic>

#include "CliArguments.h"
#include "ConsoleText.h"
#include "FindOptions.h"
#include "NamedLinePort.h"
#include "ProgressLine.h"
#include "RegisterProbe.h"
#include "SupportCommands.h"
#include "TavroSerialDevices.h"

namespace TavroCli {

namespace {

constexpr int kExitFailure = 1;

volatile sig_atomic_t g_stop = 0;

void OnInterrupt(int)
{
    // The scan stops after the try in progress, which closes its port.
    g_stop = 1;
}

// Ctrl+C stops the scan instead of the process while it runs, so no port
// is left half set up.
class InterruptWatch {
public:
    InterruptWatch()
    {
        g_stop = 0;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    ~InterruptWatch() { sigaction(SIGINT, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

using TavroFind::FindOptions;
using TavroFind::FindParse;
using TavroFind::FoundRegister;
using TavroFind::ParseFindOptions;
using TavroFind::ProbeRegister;
using TavroFind::ProbeResult;

// One place to try: a mapped port number, or a serial device by its path.
struct Place {
    std::string shown; // "COM7", "/dev/ttyUSB0 (FT232R USB UART)"
    int port = 0;
    std::unique_ptr<ITavroPort> line;
};

std::vector<Place> PlacesOf(const FindOptions& options, bool withDevices)
{
    std::vector<Place> places;
    std::vector<std::string> mapped;
    for (int port = options.firstPort; port <= options.lastPort; ++port) {
        TavroLineName name;
        std::string why;
        // A number nobody mapped is no port here: there is nothing to try.
        if (LookUpTavroPortsFiles(TavroPortsFiles(), static_cast<std::uint8_t>(port), name, why) !=
            TavroPortsLookup::Mapped)
            continue;
        if (!name.network) mapped.push_back(name.device);
        places.push_back(Place{"COM" + std::to_string(port), port,
                               std::unique_ptr<ITavroPort>(new NamedLinePort(name))});
    }
    if (!withDevices) return places;
    std::vector<TavroSerialDevice> devices;
    std::string why;
    if (!ListTavroSerialDevices(devices, why)) WriteError("tavro-cli: find: " + why);
    for (const TavroSerialDevice& device : devices) {
        bool seen = false;
        for (const std::string& path : mapped) seen = seen || path == device.path;
        if (seen) continue;
        TavroLineName name;
        name.device = device.path;
        places.push_back(
            Place{device.path + (device.description.empty() ? std::string()
                                                            : " (" + device.description + ")"),
                  0, std::unique_ptr<ITavroPort>(new NamedLinePort(name))});
    }
    return places;
}

std::string FoundLine(const std::string& where, const FoundRegister& found)
{
    return "found " + where + " at " + std::to_string(found.baud) + ": serial " +
           Quoted(found.serialNumber) + ", fiscal " + Quoted(found.fiscalNumber) + ", firmware " +
           Quoted(found.firmware) + ", protocol level " + std::to_string(found.protocolLevel);
}

bool HasWord(const std::vector<std::string>& args, const char* word)
{
    for (const std::string& arg : args)
        if (arg == word) return true;
    return false;
}

} // namespace

int RunFind(const std::vector<std::string>& args)
{
    const FindParse parse = ParseFindOptions(args);
    if (!parse.options) return SupportUsage(parse.error);
    const FindOptions& options = *parse.options;
    // A range of numbers asks for those ports only; without one the
    // devices of the machine are tried too, since a number means nothing
    // here until it is mapped.
    const bool withDevices = !HasWord(args, "--ports");
    std::vector<Place> places = PlacesOf(options, withDevices);

    int count = 0;
    {
        const InterruptWatch watch;
        ProgressLine progress;
        for (Place& place : places) {
            if (g_stop) break;
            for (const std::uint32_t baud : options.bauds) {
                if (g_stop) break;
                progress.Show("trying " + place.shown + " at " + std::to_string(baud));
                FoundRegister found;
                const ProbeResult result = ProbeRegister(*place.line, place.port, baud, found);
                if (result == ProbeResult::Answered) {
                    progress.Clear();
                    WriteOut(FoundLine(place.shown, found));
                    ++count;
                    break; // a register answers at one speed only
                }
                if (result == ProbeResult::Absent) break; // no device there at any speed
            }
        }
    }
    if (g_stop) {
        WriteError("tavro-cli: find stopped; " + std::to_string(count) + " register(s) found");
        return kExitFailure;
    }
    if (count == 0) {
        const std::string ports =
            "COM" + std::to_string(options.firstPort) + "..COM" + std::to_string(options.lastPort);
        WriteError("tavro-cli: find: no register answered on the mapped ports of " + ports +
                   (withDevices ? " or the serial devices" : ""));
        return kExitFailure;
    }
    return 0;
}

std::string FindUsageText()
{
    return "       tavro-cli find [--ports FROM-TO] [--baud LIST]\n"
           "         tries each port and speed with a status request and lists the\n"
           "         registers that answer (default the ports COM1-16 mapped in\n"
           "         ports.conf and every serial device, at 9600,19200,38400; a\n"
           "         silent port costs 3 s a speed; Ctrl+C stops)";
}

} // namespace TavroCli

#include "Connection.h"

#include "CliArguments.h"
#include "NamedLinePort.h"
#include "PortNumberWord.h"
#include "TavroPosixHubMarker.h"
#include "TavroPosixPort.h"

namespace TavroCli {

namespace {

// The line --port named; a name that no longer parses (it was checked when
// the command line was read) is left empty and opens nothing.
TavroLineName LineOf(const Invocation& invocation)
{
    TavroLineName name;
    std::string why;
    ParseTavroLineName(invocation.portName, name, why);
    return name;
}

// Whether the register hub holds the line: a number as the ports files
// map it, a named line as it is.
bool HeldByHub(const Invocation& invocation)
{
    return invocation.portName.empty()
               ? TavroHubHoldsPort(static_cast<std::uint8_t>(invocation.port))
               : TavroHubHoldsLine(LineOf(invocation));
}

} // namespace

std::string ParsePortWord(const std::string& word, int& number, std::string& name)
{
    name.clear();
    // A path starts with '/', an address holds a colon; anything else is
    // a number, as on Windows, and is refused in the same words.
    if (!word.empty() && (word[0] == '/' || word.find(':') != std::string::npos)) {
        TavroLineName line;
        std::string why;
        if (!ParseTavroLineName(word, line, why))
            return "--port " + Quoted(word) + " is not a device path or HOST:PORT: " + why;
        number = 0;
        name = word;
        return {};
    }
    return ParsePortNumberWord(word, number);
}

const char* PortWordHelp()
{
    return "  N: a port number (1..255) mapped in ports.conf ('tavro-cli port map'), a\n"
           "  device path (/dev/ttyUSB0) or HOST:PORT; B: 9600 (default), 19200 or 38400.";
}

std::string PortName(const Invocation& invocation)
{
    return invocation.portName.empty() ? "COM" + std::to_string(invocation.port)
                                       : invocation.portName;
}

std::unique_ptr<ITavroPort> CreatePortOf(const Invocation& invocation)
{
    if (invocation.portName.empty()) return CreateTavroLinePort();
    return std::unique_ptr<ITavroPort>(new NamedLinePort(LineOf(invocation)));
}

std::string HeldByHubText(const Invocation& invocation)
{
    if (!HeldByHub(invocation)) return {};
    return PortName(invocation) +
           " is held by the register hub; use its console page (tavro-hub's address in a browser)";
}

} // namespace TavroCli

#include "Connection.h"

#include <windows.h>

#include "CliArguments.h"
#include "PortNumberWord.h"
#include "TavroHubMarker.h"
#include "UniqueWin32.h"

namespace TavroCli {

namespace {

// Whether the register hub holds the port. A hub running as a service made
// its mark with a security of its own: refused access still proves it is
// there.
bool HeldByHub(int port)
{
    const UniqueHandle mark(OpenMutexA(
        SYNCHRONIZE, FALSE, TavroHubMarkerName(static_cast<std::uint8_t>(port)).c_str()));
    return mark || GetLastError() == ERROR_ACCESS_DENIED;
}

} // namespace

std::string ParsePortWord(const std::string& word, int& number, std::string& name)
{
    name.clear();
    return ParsePortNumberWord(word, number);
}

const char* PortWordHelp()
{
    return "  N: the COM port number (1..255); B: 9600 (default), 19200 or 38400.";
}

std::string PortName(const Invocation& invocation)
{
    return "COM" + std::to_string(invocation.port);
}

std::unique_ptr<ITavroPort> CreatePortOf(const Invocation&)
{
    return CreateTavroLinePort();
}

std::string HeldByHubText(const Invocation& invocation)
{
    if (!HeldByHub(invocation.port)) return {};
    return PortName(invocation) +
           " is held by the register hub; use the console (Start menu, Technician's console)";
}

} // namespace TavroCli

/*
 * Accepts a register's line when the driver's own parser can read it; the parsed name is dropped,
 * and `why` is filled only on failure.
 */
#include "HubConfig.h"
#include "TavroPosixPort.h"

namespace TavroHub {

bool CheckRegisterLine(const std::string& text, std::string& why)
{
    TavroLineName line;
    std::string parsed;
    if (ParseTavroLineName(text, line, parsed)) return true;
    why = "must be 1..255, COMn, a device path or HOST:PORT: " + parsed;
    return false;
}

} // namespace TavroHub

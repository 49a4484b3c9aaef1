/*
 * Opens a port, asks for the status once and sorts the outcome into the three probe results. The
 * overload without a port creates one and passes it to the other, which does the work.
 */
#include "RegisterProbe.h"

#include "StatusAnswer.h"
#include "TavroDriver.h"
#include "TavroTextForms.h"

namespace TavroFind {

ProbeResult ProbeRegister(int port, std::uint32_t baud, FoundRegister& found)
{
    const std::unique_ptr<ITavroPort> linePort = CreateTavroLinePort();
    return ProbeRegister(*linePort, port, baud, found);
}

ProbeResult ProbeRegister(ITavroPort& linePort, int port, std::uint32_t baud, FoundRegister& found)
{
    TTavroDriver driver(linePort, TavroSystemClock(), TavroSystemLogFile());
    // The driver takes the port number in eight bits, so the caller must keep it within 255; 256
    // would become 0.
    if (driver.OpenPort(static_cast<std::uint8_t>(port), baud) != drOk) return ProbeResult::Absent;
    std::vector<std::uint8_t> answer;
    const TavroDriverResult result = driver.GetStatus(answer);
    // Closed before the result is judged, so neither return below leaves the port open.
    driver.ClosePort();
    // Status bits (paper out, say) still make a register that answered.
    if ((result != drOk && result != drStatusFlags) || answer.empty()) return ProbeResult::Silent;
    // The level as the status parser chose it from the same bytes.
    const Tavro::StatusRecord status = Tavro::ParseStatusAnswer(answer.data(), answer.size());
    // `found` is written only from here on; Absent and Silent leave it as the caller passed it.
    found.port = port;
    found.baud = baud;
    found.serialNumber = Tavro::Utf8OfDeviceText(status.serialNumber);
    found.fiscalNumber = Tavro::Utf8OfDeviceText(status.fiscalNumber);
    found.firmware = Tavro::Utf8OfDeviceText(status.firmwareVersion);
    found.protocolLevel = status.protocolLevel;
    return ProbeResult::Answered;
}

} // namespace TavroFind

#include "RegisterProbe.h"

#include "CodePageText.h"
#include "StatusAnswer.h"
#include "TavroCodePages.h"
#include "TavroDriver.h"

namespace TavroFind {

ProbeResult ProbeRegister(int port, std::uint32_t baud, FoundRegister& found)
{
    TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
    if (driver.OpenPort(static_cast<std::uint8_t>(port), baud) != drOk) return ProbeResult::Absent;
    std::vector<std::uint8_t> answer;
    const TavroDriverResult result = driver.GetStatus(answer);
    driver.ClosePort();
    // Status bits (paper out, say) still make a register that answered.
    if ((result != drOk && result != drStatusFlags) || answer.empty()) return ProbeResult::Silent;
    // The level as the status parser chose it from the same bytes.
    const Tavro::StatusRecord status = Tavro::ParseStatusAnswer(answer.data(), answer.size());
    found.port = port;
    found.baud = baud;
    found.serialNumber = Tavro::CodePageUtf8(status.serialNumber, kTavroDeviceCodePage);
    found.fiscalNumber = Tavro::CodePageUtf8(status.fiscalNumber, kTavroDeviceCodePage);
    found.firmware = Tavro::CodePageUtf8(status.firmwareVersion, kTavroDeviceCodePage);
    found.protocolLevel = status.protocolLevel;
    return ProbeResult::Answered;
}

} // namespace TavroFind

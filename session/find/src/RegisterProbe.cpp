#include "RegisterProbe.h"

#include <memory>

#include "CodePageText.h"
#include "StatusAnswer.h"
#include "TavroCodePages.h"
#include "TavroDriver.h"

namespace TavroFind {

ProbeResult ProbeRegister(int port, std::uint32_t baud, FoundRegister& found)
{
    TTavroDriver driver;
    if (driver.OpenPort(static_cast<std::uint8_t>(port), baud) != drOk) return ProbeResult::Absent;
    std::uint8_t* raw = nullptr;
    std::uint32_t length = 0;
    const TavroDriverResult result = driver.GetStatus(raw, length);
    const std::unique_ptr<std::uint8_t[]> answer(raw);
    driver.ClosePort();
    // Status bits (paper out, say) still make a register that answered.
    if ((result != drOk && result != drStatusFlags) || !answer) return ProbeResult::Silent;
    // The level as the status parser chose it from the same bytes.
    const Tavro::StatusRecord status = Tavro::ParseStatusAnswer(answer.get(), length);
    found.port = port;
    found.baud = baud;
    found.serialNumber = Tavro::CodePageUtf8(status.serialNumber, kTavroDeviceCodePage);
    found.fiscalNumber = Tavro::CodePageUtf8(status.fiscalNumber, kTavroDeviceCodePage);
    found.firmware = Tavro::CodePageUtf8(status.firmwareVersion, kTavroDeviceCodePage);
    found.protocolLevel = status.protocolLevel;
    return ProbeResult::Answered;
}

} // namespace TavroFind

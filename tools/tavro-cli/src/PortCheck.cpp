#include "PortCheck.h"

#include <string>
#include <vector>

#include "ConsoleText.h"
#include "StatusAnswer.h"
#include "TavroDriver.h"
#include "TavroPortMap.h"
#include "TavroTextForms.h"

namespace TavroCli {

bool CheckMappedPort(int port)
{
    const std::string name = TavroPortValueName(static_cast<std::uint8_t>(port));
    TTavroDriver driver(CreateTavroLinePort(), TavroSystemClock(), TavroSystemLogFile());
    const TavroDriverResult opened = driver.OpenPort(static_cast<std::uint8_t>(port), 9600);
    if (opened != drOk) {
        WriteOut(name + ": does not open: " +
                 (driver.LineFailure().empty() ? "the port did not open" : driver.LineFailure()));
        return false;
    }
    std::vector<std::uint8_t> data;
    const TavroDriverResult result = driver.GetStatus(data);
    const std::string serial = Tavro::ParseStatusAnswer(data.data(), data.size()).serialNumber;
    driver.ClosePort();
    if (result == drOk || result == drStatusFlags) {
        WriteOut(name + ": answers, register " + Tavro::Utf8OfDeviceText(serial));
        return true;
    }
    WriteOut(name + ": connects, but " +
             (driver.LineFailure().empty() ? std::string("the register does not answer")
                                           : "is " + driver.LineFailure()));
    return false;
}

} // namespace TavroCli

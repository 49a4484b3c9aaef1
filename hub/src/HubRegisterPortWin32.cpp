/*
 * Each register gets the driver's production port; its settings are not consulted here.
 */
#include "HubRegisterPort.h"

namespace TavroHub {

std::unique_ptr<ITavroPort> MakeRegisterPort(const RegisterSettings&)
{
    return CreateTavroLinePort();
}

} // namespace TavroHub

#pragma once
// The port a register's session opens: the platform's production port for
// a port number (a COM device, or what the port map makes of it), and on
// POSIX the named line itself for a register named by its device path or
// address (HubRegisterPort{Win32,Posix}.cpp).

#include <memory>

#include "HubConfig.h"
#include "TavroPort.h"

namespace TavroHub {

std::unique_ptr<ITavroPort> MakeRegisterPort(const RegisterSettings& settings);

} // namespace TavroHub

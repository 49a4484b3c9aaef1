// The register hub's mark on the ports it holds.
//
// While tavro-hub serves a register it keeps that register's port open, so
// the technician's tool (or a till) opening the same port is refused as
// "in use". The hub holds a named kernel object per port for as long as it
// runs; a tool whose open failed looks for it to say why. The object goes
// with the hub's process, so a hub that crashed leaves no stale mark. The
// name is in the global namespace: the hub runs as a service in another
// session than the technician.
#pragma once

#include <cstdint>
#include <string>

inline std::string TavroHubMarkerName(std::uint8_t portNumber)
{
    return "Global\\TavroHub.COM" + std::to_string(portNumber);
}

#pragma once
// The text of a failed NATS call: the client's status and, for a
// JetStream call, the server's error code.

#include <string>

#include <nats/nats.h>

namespace TavroFleet {

std::string NatsError(const char* what, natsStatus status,
                      jsErrCode code = static_cast<jsErrCode>(0));

} // namespace TavroFleet

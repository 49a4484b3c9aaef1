#pragma once
// The state of one register as the hub reports it.

#include "HubJson.h"
#include "RegisterWorker.h"

namespace TavroHub {

// Asks the register (on its worker's thread). On success `state` holds
// connected, receipt_open, paper, last_receipt_number, z_counter, ...; on
// failure `state` is the error body and the result false.
bool ReadRegisterState(RegisterSession& session, json& state);

} // namespace TavroHub

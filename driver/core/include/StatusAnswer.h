#pragma once
// Reading the data of the register's status answer: register knowledge, so
// the driver's, shared by the fiscal printer object and tavro-cli find (which
// reads a register's status without an object, since opening one would
// cancel a receipt left open).

#include "StatusRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tavro {

// The version the register is taken to have when its status answer ends
// before the version field (old firmware does not send one).
extern const char kFirmwareWithoutVersionField[];

// Parses `length` bytes of answer data. Bytes beyond `length` read as zero,
// so a short or empty answer gives clear bits and empty texts. The texts are
// left in the register's code page 866 (ReadStatus converts them to 1251);
// protocolLevel is set from the version as it stands.
StatusRecord ParseStatusAnswer(const std::uint8_t* data, std::size_t length);

// The protocol level selected by the firmware version (the register's own
// bytes, code page 866, compared exactly): 1 or 2 for the known versions, 0
// for anything else.
int ProtocolLevelOfFirmware(const std::string& firmwareVersion);

} // namespace Tavro

#pragma once
// The streams, the shop's durable consumer and the status bucket that the
// fleet works on: made when missing, with the settings docs/fleet.md
// gives, and checked when present. A stream set up otherwise is an error
// that names the setting; the hub never changes what it finds.

#include <string>

#include "NatsOwners.h"

namespace TavroFleet {

// What the hub expects of the server: one place for every setting.
struct StreamSettings {
    const char* name;
    const char* subjects[2];
    int subjectCount;
    int64_t maxAgeNs;
    int64_t maxBytes;
    int32_t maxMsgSize;
    int64_t duplicatesNs;
};

const StreamSettings& JournalStreamSettings();
const StreamSettings& OrdersStreamSettings();
// How long the server waits for a shop's acknowledgement before it
// delivers an order again.
int64_t OrderAckWaitNs();

// Makes or checks both streams, the consumer of `shop` (empty: none, for
// the fleet view) and the status bucket. False with `error`.
bool EnsureLayout(jsCtx* js, const std::string& shop, std::string& error);

} // namespace TavroFleet

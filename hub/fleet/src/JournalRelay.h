#pragma once
// Shop to centre: every settled journal record, in sequence order, to
// TAVRO_JOURNAL under the message id SHOP/SEQ. The last record the server
// acknowledged is kept in the journal, so an outage or a restart of either
// end resumes where it stopped; the duplicate window makes a publish
// repeated after a lost acknowledgement harmless.

#include <string>

#include "FleetHub.h"
#include "NatsOwners.h"

namespace TavroFleet {

class JournalRelay {
public:
    JournalRelay(std::string shop, FleetHub& hub) : shop(std::move(shop)), hub(hub) {}

    // Aligns the mark with what the stream holds of this shop: behind it
    // when the server lost records it had acknowledged (a store restored,
    // a power cut before its disk was written), ahead of it when a
    // record's acknowledgement was lost. `notice` says what moved.
    bool Resume(jsCtx* js, std::string& notice, std::string& error);
    // Hands on at most `limit` records after the mark; `sent` says how
    // many the server acknowledged. False with `error` at the first fault.
    bool Step(jsCtx* js, int limit, int& sent, std::string& error);

    long long Relayed() const { return relayed; }
    // Records written after the last one acknowledged.
    long long Waiting() const { return waiting; }

private:
    bool LoadMark(std::string& error);

    std::string shop;
    FleetHub& hub;
    bool loaded = false;
    long long relayed = 0;
    long long waiting = 0;
};

} // namespace TavroFleet

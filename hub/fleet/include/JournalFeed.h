#pragma once
// The journal's side of the fleet's seam (FleetHub): its records as the
// centre receives them and the relay's mark, over the hub's Journal.

#include <string>
#include <vector>

#include "FleetHub.h"
#include "Journal.h"

namespace TavroFleet {

class JournalFeed {
public:
    explicit JournalFeed(TavroHub::Journal& journal) : journal(journal) {}

    std::vector<FleetRecord> RecordsAfter(long long seq, int limit);
    long long LastSeq() { return journal.LastSeq(); }
    bool ReadRelayed(long long& seq) { return journal.ReadMark(TavroHub::kRelayedMark, seq); }
    bool WriteRelayed(long long seq) { return journal.WriteMark(TavroHub::kRelayedMark, seq); }

private:
    TavroHub::Journal& journal;
};

// A record's body for the centre: what the journal knows of the operation.
nlohmann::json RecordBody(const TavroHub::JournalEntry& entry);

} // namespace TavroFleet

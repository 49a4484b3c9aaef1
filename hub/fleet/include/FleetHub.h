#pragma once
// The fleet's seam to the hub: what a shop's link to the centre needs of
// the hub, and nothing more. The hub gives its keyed receipt path, its
// journal and its registers' state; the fleet's tests give a small fake.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace TavroFleet {

// What the hub answered a receipt document under a key, exactly as
// POST /registers/{id}/receipts would have answered it.
struct OrderOutcome {
    // closed, cancelled, refused, unknown, not_sent, conflict
    std::string outcome;
    int status = 0;
    nlohmann::json answer;
    // Whether the journal holds this outcome on its disk: only then may the
    // centre be told the order is done.
    bool durable = false;
};

// One journal record as the centre receives it.
struct FleetRecord {
    long long seq = 0;
    std::string registerId;
    // Settled records are handed on; a pending or unknown one holds the
    // records after it back, so that the centre gets them in order.
    bool settled = false;
    nlohmann::json body;
};

// A register's state for the fleet's status board.
struct RegisterState {
    std::string registerId;
    std::string state; // ready, busy, offline, unsettled, ...
    nlohmann::json detail;
};

class FleetHub {
public:
    virtual ~FleetHub() = default;

    virtual std::vector<std::string> Registers() = 0;
    // Prints `document` (a receipt document's JSON text) on `registerId`
    // under `key`, through the hub's journal; blocks until the outcome.
    virtual OrderOutcome SubmitReceipt(const std::string& registerId, const std::string& key,
                                       const std::string& document) = 0;
    // Keeps the journal's record of an order's key however old, from
    // before it is printed until the centre has its acknowledgement: an
    // order delivered again after a long outage is then answered from the
    // record instead of printed twice. False: the journal cannot keep it
    // now, and the order must not be printed.
    virtual bool HoldOrder(const std::string& key) = 0;
    virtual void ReleaseOrder(const std::string& key) = 0;
    // Records after `seq` in sequence order, at most `limit`.
    virtual std::vector<FleetRecord> RecordsAfter(long long seq, int limit) = 0;
    // The journal's last sequence number given.
    virtual long long LastSeq() = 0;
    // The last record the centre acknowledged, kept in the journal.
    virtual bool ReadRelayed(long long& seq) = 0;
    virtual bool WriteRelayed(long long seq) = 0;
    virtual std::vector<RegisterState> States() = 0;
    // One line for the hub's log: what the link to the centre did.
    virtual void Log(const std::string& line) = 0;
};

} // namespace TavroFleet

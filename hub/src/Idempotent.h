#pragma once
// Operations that must happen at most once, whatever the network does:
// everything that changes the register (receipts, cash movements, reports,
// the clock). The journal records each one before the first byte goes to
// the register and again with its outcome, with an Idempotency-Key or
// without; under a key, a retry of a completed key gets the earlier
// answer, and one whose outcome was lost is settled from the register's
// own counters.

#include <functional>
#include <string>

#include "HubServer.h"

namespace TavroHub {

struct OperationResult {
    std::string outcome; // closed, cancelled, refused, unknown
    int status = 200;
    json answer;
    // A receipt's number or the Z counter, read after an operation the
    // register did: the next operation's counter before.
    std::string counterAfter;
};

struct Operation {
    // sale, refund, cash_in, cash_out, z_report: also says which counter
    // proves it; x_report, report_by_dates, report_by_numbers, clock have
    // none (HasEvidence).
    std::string kind;
    // The canonical request: the same key with another one is refused.
    std::string request;
    // What the document comes to, for the journal (JournalTotals.h).
    json totals;
    // Runs it on the register, `counterBefore` read just before.
    std::function<OperationResult(RegisterSession&, const std::string& counterBefore)> run;
};

// The counter that moves when an operation of `kind` is done: the last
// sales or refund receipt number, the cash in the drawer, the Z counter;
// empty for a kind without one.
bool ReadProofCounter(RegisterSession& session, const std::string& kind, std::string& value);
// Whether a counter of the register proves an operation of `kind` done.
bool HasEvidence(const std::string& kind);
// The outcome a done operation of `kind` answers: receipts and cash
// movements are "closed", reports and the clock "done".
const char* DoneWord(const std::string& kind);

// A report or the clock run as an operation under a key: `call` on the
// register; a line fault is settled by the counter of `kind` when it has
// one, or left unknown.
OperationResult
RunRegisterCall(RegisterSession& session, const std::string& kind, const std::string& counterBefore,
                const std::function<Tavro::SessionResult(Tavro::RegisterSession&, json&)>& call);

// Runs `operation` on `worker`'s thread, journalled (without a key it
// is not guarded against a retry), and answers `res`.
void ServeOnce(HubContext& hub, RegisterWorker& worker, const std::string& key,
               const Operation& operation, PlainAnswer& res);

// The Idempotency-Key header: false (400 answered) when malformed.
bool IdempotencyKey(const PlainRequest& req, PlainAnswer& res, std::string& key);

// False, with the 503 answer, while the register has a record the
// journal could not settle: nothing may be printed on it until then. The
// answer names the record's key and since when it waits.
bool AllSettled(HubContext& hub, const std::string& registerId, int& status, json& answer);

// The register's unsettled records, for its status: key, operation,
// since when, and why they wait when known.
json UnsettledOf(HubContext& hub, const std::string& registerId);

// Settles the journal's unknown records of `worker`'s register. Runs on
// the worker's thread.
void SettleUnknown(HubContext& hub, const std::string& registerId, RegisterSession& session);

} // namespace TavroHub

#include "Idempotent.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "FailureAnswer.h"
#include "JournalView.h"

namespace TavroHub {

namespace {

void Send(PlainAnswer& res, int status, const json& answer, const std::string& outcome)
{
    NoteOutcome(outcome);
    SendJson(res, status, answer);
}

// A record's key, null for one posted without.
json KeyOf(const JournalEntry& entry)
{
    return entry.key.empty() ? json(nullptr) : json(entry.key);
}

json ClosedAnswer(const JournalEntry& entry, const std::string& number)
{
    json answer{{"outcome", DoneWord(entry.operation)},
                {"register", entry.registerId},
                {"key", KeyOf(entry)}};
    if (entry.operation == "sale" || entry.operation == "refund") answer["receipt_number"] = number;
    if (entry.operation == "z_report") answer["z_counter"] = number;
    answer["settled"] = true;
    return answer;
}

// Whether the counter now proves the operation done: a receipt number
// moves on by the receipt; the drawer's cash by the movement's sum.
bool ProvesDone(const JournalEntry& entry, const std::string& now)
{
    if (entry.operation == "cash_in" || entry.operation == "cash_out") {
        long long sum = 0;
        try {
            sum = json::parse(entry.request).at("body").at("sum").get<long long>();
            const long long before = std::stoll(entry.counterBefore);
            const long long after = std::stoll(now);
            return after == before + (entry.operation == "cash_in" ? sum : -sum);
        } catch (...) {
            return false;
        }
    }
    return now != entry.counterBefore;
}

// The Z report that will close the day: the counter of those done, plus one.
std::string DayOf(const std::string& zCounter)
{
    try {
        std::size_t used = 0;
        const long long done = std::stoll(zCounter, &used);
        if (used == zCounter.size() && done >= 0) return std::to_string(done + 1);
    } catch (...) {}
    return std::string();
}

} // namespace

bool HasEvidence(const std::string& kind)
{
    return kind == "sale" || kind == "refund" || kind == "cash_in" || kind == "cash_out" ||
           kind == "z_report";
}

const char* DoneWord(const std::string& kind)
{
    return kind == "sale" || kind == "refund" || kind == "cash_in" || kind == "cash_out" ? "closed"
                                                                                         : "done";
}

bool ReadProofCounter(RegisterSession& session, const std::string& kind, std::string& value)
{
    Tavro::RegisterSession& printer = session.printer;
    if (kind == "sale") return ReadCounter(printer, &Tavro::RegisterSession::LastRecNumber, value);
    if (kind == "refund")
        return ReadCounter(printer, &Tavro::RegisterSession::LastPayMoneyRecNumber, value);
    if (kind == "z_report")
        return ReadCounter(printer, &Tavro::RegisterSession::ZReportNumber, value);
    if (!HasEvidence(kind)) {
        value.clear();
        return true;
    }
    long sum = 0;
    if (!printer.CashSum(sum).Succeeded()) return false;
    value = std::to_string(sum);
    return true;
}

json UnsettledOf(HubContext& hub, const std::string& registerId)
{
    json list = json::array();
    for (const JournalEntry& entry : hub.journal.Unsettled(registerId)) {
        json item{{"key", KeyOf(entry)},
                  {"seq", entry.seq},
                  {"operation", entry.operation},
                  {"outcome", entry.state},
                  {"since", UtcText(entry.createdMs)},
                  {"serial_number", entry.serial}};
        if (entry.answer.is_object() && entry.answer.contains("code")) {
            item["reason"] = entry.answer.value("code", "");
            item["message"] = entry.answer.value("message", "");
        }
        list.push_back(item);
    }
    return list;
}

bool AllSettled(HubContext& hub, const std::string& registerId, int& status, json& answer)
{
    std::vector<JournalEntry> open = hub.journal.Unsettled(registerId);
    // Anything printed now would move the counters that are to settle
    // the earlier operation, and make it look done. Not so for a record
    // without a key started on another register: what prints on this one
    // moves none of that register's counters, and no retry can come for
    // it; held, the register would wait for a technician with no key to
    // abandon.
    open.erase(std::remove_if(open.begin(), open.end(),
                              [](const JournalEntry& entry) {
                                  return entry.key.empty() && entry.answer.is_object() &&
                                         entry.answer.value("code", "") == "register_replaced";
                              }),
               open.end());
    if (open.empty()) return true;
    status = 503;
    const JournalEntry& first = open.front();
    if (first.answer.is_object() && first.answer.value("code", "") == "register_replaced") {
        answer = first.answer;
        answer.erase("outcome");
        answer["message"] = answer.value("message", "") + "; nothing was sent";
    } else {
        answer = ErrorBody("outcome_unknown",
                           "an earlier operation's outcome on this register is not known yet: the "
                           "register does not answer; nothing was sent");
    }
    answer["unsettled_key"] = KeyOf(first);
    answer["unsettled_seq"] = first.seq;
    answer["since"] = UtcText(first.createdMs);
    return false;
}

bool IdempotencyKey(const PlainRequest& req, PlainAnswer& res, std::string& key)
{
    key = req.Header("Idempotency-Key");
    // A blank key is a client's fault, not a request without one: taken
    // as none, every retry of it would print again (the transport hands a
    // header sent blank on as an empty one).
    if (!req.HasHeader("Idempotency-Key")) return true;
    bool printable = !key.empty() && key.size() <= 255;
    for (char c : key) printable = printable && c >= 0x21 && c <= 0x7e;
    if (!printable) {
        SendError(res, 400, "bad_idempotency_key",
                  "Idempotency-Key: must be 1..255 printable ASCII characters");
        return false;
    }
    NoteKey(key);
    return true;
}

void SettleUnknown(HubContext& hub, const std::string& registerId, RegisterSession& session)
{
    bool identified = false;
    std::string serial, fiscal;
    const std::vector<JournalEntry> open = hub.journal.Unsettled(registerId);
    // Settling talks to the register in its own way: the next operation
    // asks it everything again.
    if (!open.empty()) session.Forget();
    for (JournalEntry entry : open) {
        PrinterFailure failure;
        if (!session.Connected()) session.MarkSuspect();
        if (!session.Ensure(failure)) return;
        // Only the register the operation was started on can say what
        // became of it: another one's counters prove nothing, and a fresh
        // register's would settle a receipt nobody printed. Asked anew at
        // every pass, since a register is replaced without a line fault.
        if (!identified && !session.Identity(serial, fiscal, true)) {
            session.Failure();
            return;
        }
        identified = true;
        if (!entry.serial.empty() && (serial != entry.serial || fiscal != entry.fiscal)) {
            const std::string started = " was started on the register with serial number " +
                                        entry.serial +
                                        ", and the register on this port now has serial number " +
                                        serial + ": it stays unsettled until that register is back";
            const std::string message =
                entry.key.empty() ? "the operation of journal record " + std::to_string(entry.seq) +
                                        " (posted without a key)" + started +
                                        "; it holds no work on this register"
                                  : "the operation of key " + entry.key + started +
                                        ", or a technician abandons it (docs/recovery.md)";
            json reason = ErrorBody("register_replaced", message);
            reason["outcome"] = "unknown";
            reason["started_on"] = entry.serial;
            reason["now_on_port"] = serial;
            if (entry.answer != reason) {
                entry.answer = reason;
                hub.journal.Write(entry);
            }
            continue;
        }
        if (!HasEvidence(entry.operation)) {
            // A report or the clock leaves no counter behind: whether it was
            // done cannot be known, and doing it again under the key could
            // do it twice. Settled as such, it holds the register no longer.
            entry.state = "unproven";
            entry.httpStatus = 503;
            entry.answer = ErrorBody("outcome_unproven",
                                     "the register did not answer; whether it did the operation "
                                     "cannot be known: see its tape, and post with a new key to "
                                     "do it again");
            entry.answer["outcome"] = "unproven";
            entry.answer["settled"] = true;
            entry.answered = false;
            hub.journal.Write(entry);
            continue;
        }
        // A receipt the register still has open is cancelled first: the one
        // whose line died is then proven not closed. Out of paper the
        // register refuses the cancel, and the receipt stays open; it was
        // not closed all the same, the counter below shows it, and the next
        // operation on the register cancels it before anything else.
        if (!session.printer.SyncReceiptState().Succeeded() &&
            AnswerFor(session.Failure()).status == 503)
            return;
        std::string now;
        if (!ReadProofCounter(session, entry.operation, now)) {
            session.Failure();
            return;
        }
        if (ProvesDone(entry, now)) {
            entry.state = "closed";
            entry.httpStatus = 200;
            entry.answer = ClosedAnswer(entry, now);
        } else {
            // Proven not done, and nobody was told: a retry of the key
            // carries it out.
            entry.state = "cancelled";
            entry.httpStatus = 422;
            entry.answer = ErrorBody("not_done", "the register did not complete the operation");
            entry.answer["outcome"] = "cancelled";
            entry.answer["settled"] = true;
        }
        entry.answered = false;
        hub.journal.Write(entry);
    }
}

namespace {

// What a key's earlier record answers a new post of it. False when
// there is nothing to answer: the record was proven not done and nobody
// was told, so the operation may run (again) under the key.
bool AnswerFromRecord(HubContext& hub, const std::string& registerId, const Operation& operation,
                      JournalEntry& entry, int& status, json& answer, std::string& outcome)
{
    if (entry.registerId != registerId) {
        // One key, one effect for the whole hub: the register that claimed
        // it first has it, whatever became of it there.
        status = 409;
        answer = ErrorBody("key_in_use", "Idempotency-Key belongs to an operation on register " +
                                             entry.registerId + "; nothing was sent");
        answer["held_by"] = entry.registerId;
        outcome = "conflict";
        return true;
    }
    if (entry.request != operation.request) {
        status = 409;
        answer = ErrorBody("key_reused", "Idempotency-Key was used before with another request");
        outcome = "conflict";
        return true;
    }
    if (entry.state == "unknown" || entry.state == "pending") {
        // Housekeeping ran before this job: the register still cannot
        // tell, so nothing may be sent again.
        status = 503;
        if (entry.answer.is_object() && entry.answer.value("code", "") == "register_replaced")
            answer = entry.answer;
        else
            answer = ErrorBody("outcome_unknown", "the outcome of this key is not known yet: the "
                                                  "register does not answer");
        answer["outcome"] = "unknown";
        outcome = "unknown";
        return true;
    }
    if (!entry.answered && entry.state == "cancelled") return false;
    status = entry.httpStatus;
    answer = entry.answer;
    answer["replayed"] = true;
    outcome = entry.state;
    if (!entry.answered) {
        entry.answered = true;
        hub.journal.Write(entry);
    }
    return true;
}

void JournalRefused(HubContext& hub, int& status, json& answer)
{
    // A full disk passes: the hub takes work again by itself once the
    // journal can be written.
    const JournalFault fault = hub.journal.Fault();
    if (fault == JournalFault::full) {
        status = 507;
        answer = ErrorBody("journal_full", "the journal's disk is full: nothing was sent; the hub "
                                           "takes work again once there is space");
    } else if (fault == JournalFault::damaged) {
        status = 503;
        answer = ErrorBody("journal_damaged",
                           "the journal is damaged: nothing was sent; it must be repaired "
                           "(tavro-hub --repair-journal)");
    } else {
        status = 500;
        answer = ErrorBody("journal_failed", "the journal could not be written: nothing was sent");
    }
}

// Whether a receipt counter went from `before` to `after` by one receipt.
bool FollowsOn(const std::string& before, const std::string& after)
{
    try {
        std::size_t used = 0, usedAfter = 0;
        const long long from = std::stoll(before, &used);
        const long long to = std::stoll(after, &usedAfter);
        return used == before.size() && usedAfter == after.size() && to == from + 1;
    } catch (...) {
        return false;
    }
}

// What an operation leaves known for the next one on the register: only
// one the register did, without a fault, with no receipt left open. A
// receipt counter taken as known must have moved by this receipt alone;
// one that moved further shows the register printing without the hub, and
// from then on it is asked before every operation.
void LeaveKnown(RegisterSession& session, const std::string& registerId, const std::string& kind,
                const OperationResult& result, bool counterKnown, const std::string& counterBefore,
                const std::string& zCounter)
{
    if (result.outcome != "closed" || session.printer.ReceiptState() != Tavro::rsNone)
        return session.Forget();
    RegisterSession::Known known;
    known.zCounter = kind == "z_report" ? result.counterAfter : zCounter;
    if (kind == "sale" || kind == "refund") {
        if (result.counterAfter.empty()) return session.Forget();
        if (counterKnown && !FollowsOn(counterBefore, result.counterAfter)) {
            std::fprintf(stderr,
                         "tavro-hub: register %s: its %s receipt counter went from %s to %s over "
                         "one receipt: something printed on it without the hub; its counters are "
                         "read before every operation from now on\n",
                         registerId.c_str(), kind.c_str(), counterBefore.c_str(),
                         result.counterAfter.c_str());
            return session.Distrust();
        }
        known.counterKind = kind;
        known.counter = result.counterAfter;
    }
    session.Remember(known);
}

} // namespace

OperationResult
RunRegisterCall(RegisterSession& session, const std::string& kind, const std::string& counterBefore,
                const std::function<Tavro::SessionResult(Tavro::RegisterSession&, json&)>& call)
{
    OperationResult result;
    result.answer = json::object();
    session.printer.MarkAnswers();
    if (call(session.printer, result.answer).Succeeded()) {
        result.outcome = "closed";
        std::string after;
        if (kind == "z_report" && ReadProofCounter(session, kind, after)) {
            result.answer["z_counter"] = after;
            result.counterAfter = after;
        }
        return result;
    }
    const PrinterFailure failure = session.Failure();
    if (!IsLineFault(failure)) {
        result.outcome = "refused";
        result.status = AnswerFor(failure).status;
        result.answer = FailureBody(failure);
        return result;
    }
    // The register may have done it without its answer reaching us: its
    // counter, asked again at once, tells.
    session.MarkSuspect();
    PrinterFailure reopen;
    std::string now;
    if (HasEvidence(kind) && session.Ensure(reopen) && ReadProofCounter(session, kind, now)) {
        if (now != counterBefore) {
            result.outcome = "closed";
            result.answer = json{{"z_counter", now}};
            return result;
        }
        result.outcome = "refused";
        result.status = 422;
        result.answer = ErrorBody("line_failed", "the line failed; the register did not do it",
                                  failure.code, failure.message);
        return result;
    }
    result.outcome = "unknown";
    result.status = 503;
    result.answer = ErrorBody("outcome_unknown", "the line failed; ask GET /receipts/{key} later",
                              failure.code, failure.message);
    return result;
}

void ServeOnce(HubContext& hub, RegisterWorker& worker, const std::string& key,
               const Operation& operation, PlainAnswer& res)
{
    int status = 0;
    json answer;
    std::string outcome;
    RegisterWorker::Timing timing;
    worker.Run(
        [&](RegisterSession& session) {
            JournalEntry entry;
            // A record of the key proven not done and never answered: this
            // register has the key already, and runs it again.
            bool rerun = false;
            if (!key.empty()) {
                if (auto found = hub.journal.Find(key)) {
                    entry = *found;
                    if (AnswerFromRecord(hub, worker.Id(), operation, entry, status, answer,
                                         outcome))
                        return session.Untouched();
                    rerun = true;
                }
            }
            if (!AllSettled(hub, worker.Id(), status, answer)) {
                outcome = "not_sent";
                return session.Untouched();
            }
            PrinterFailure failure;
            std::string counterBefore;
            const char* step = "connect";
            bool ready = session.Ensure(failure);
            // What the operation before this one left known of the register
            // (none open, its counters) spares asking again. Each read is
            // made whenever it is not known.
            const RegisterSession::Known* known = ready ? session.Recall() : nullptr;
            if (ready && !known) {
                // A receipt left open on the register (a till that died, a
                // line that failed mid-receipt) would take this operation's
                // lines, so it is cancelled first. Opening the port does that
                // only while the register can print the cancellation; out of
                // paper the receipt stays open and this operation is refused.
                step = "cancel_open_receipt";
                Tavro::StatusRecord status;
                ready = session.printer.SyncReceiptState(status).Succeeded();
                if (ready) session.NoteIdentity(status);
            }
            if (ready) step = "counter";
            const bool counterKnown = known && known->counterKind == operation.kind;
            if (counterKnown)
                counterBefore = known->counter;
            else
                ready = ready && ReadProofCounter(session, operation.kind, counterBefore);
            // The day the operation falls in, for the journal's reconciliation
            // with the register's day registers.
            std::string zCounter;
            if (known && !known->zCounter.empty())
                zCounter = known->zCounter;
            else
                ready = ready && ReadCounter(session.printer,
                                             &Tavro::RegisterSession::ZReportNumber, zCounter);
            // The register the operation starts on: only it may settle it.
            std::string serial, fiscal;
            ready = ready && session.Identity(serial, fiscal, false);
            if (!ready) {
                if (session.Connected()) failure = session.Failure();
                // Out of paper the register refuses even the connection; it
                // answered all the same, and says so with its code.
                status = AnswerFor(failure).status;
                answer = FailureBody(failure, step);
                outcome = status == 503 ? "not_sent" : "refused";
                return;
            }
            // Without a key too: the journal keeps every receipt, and
            // nothing is sent that it could not keep.
            {
                const long long seq = entry.seq;
                const long long created = entry.createdMs;
                entry = JournalEntry{};
                entry.seq = seq;
                // Kept in the entry: an outcome held while the disk is full
                // still says when the operation began.
                entry.createdMs = created ? created : NowMs();
                entry.key = key;
                entry.registerId = worker.Id();
                entry.serial = serial;
                entry.fiscal = fiscal;
                entry.operation = operation.kind;
                entry.request = operation.request;
                entry.state = "pending";
                entry.counterBefore = counterBefore;
                entry.totals = operation.totals;
                entry.zNumber = DayOf(zCounter);
                std::optional<JournalEntry> holder;
                const bool written = rerun         ? hub.journal.Rerun(entry, &entry.seq)
                                     : key.empty() ? hub.journal.Write(entry, &entry.seq)
                                                   : hub.journal.Claim(entry, holder, &entry.seq);
                if (!written && holder) {
                    // Claimed meanwhile by another register's worker.
                    AnswerFromRecord(hub, worker.Id(), operation, *holder, status, answer, outcome);
                    return session.Untouched();
                }
                if (!written) {
                    JournalRefused(hub, status, answer);
                    outcome = "not_sent";
                    return session.Untouched();
                }
            }
            OperationResult result = operation.run(session, counterBefore);
            LeaveKnown(session, worker.Id(), operation.kind, result, counterKnown, counterBefore,
                       zCounter);
            result.answer["outcome"] =
                result.outcome == "closed" ? DoneWord(operation.kind) : result.outcome;
            result.answer["register"] = worker.Id();
            // Without a key nothing guards a retry: the answer says so.
            result.answer["key"] = key.empty() ? json(nullptr) : json(key);
            entry.state = result.outcome;
            entry.httpStatus = result.status;
            entry.answer = result.answer;
            entry.answered = result.outcome != "unknown";
            hub.journal.Write(entry);
            status = result.status;
            answer = result.answer;
            outcome = result.outcome;
        },
        &timing);
    // Where the time went (the W3C Server-Timing header), so that a client or
    // the benchmark can tell the hub's share from the register's.
    char header[96];
    std::snprintf(header, sizeof header, "queue;dur=%.1f, register;dur=%.1f", timing.queuedMs,
                  timing.registerMs);
    res.SetHeader("Server-Timing", header);
    Send(res, status, answer, outcome);
}

} // namespace TavroHub

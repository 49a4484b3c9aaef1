// POST /registers/{id}/unsettled/{key}/abandon: the way out for a record
// the register it was started on can no longer settle (the register was
// replaced, or is gone for good). A technician states what the tape says;
// the record keeps the verdict and answers it to every retry of the key,
// which prints nothing, and the register takes work again.

#include "FailureAnswer.h"
#include "Idempotent.h"

namespace TavroHub {

void AddUnsettledRoutes(HubRouter& router, HubContext& hub)
{
    router.Post("/registers/{id}/unsettled/{key}/abandon", [&hub](const PlainRequest& req,
                                                                  PlainAnswer& res) {
        RegisterWorker* worker = RegisterOf(hub, req, res);
        json body;
        if (!worker || !ReadJsonBody(hub, req, res, body)) return;
        if (!body.is_object()) {
            SendError(res, 400, "bad_document", "the body must be a JSON object");
            return;
        }
        const std::string key = req.params.at(1);
        NoteKey(key);
        const json* verdict = body.contains("verdict") ? &body["verdict"] : nullptr;
        const json* note = body.contains("note") ? &body["note"] : nullptr;
        std::string field, why;
        if (!verdict || !verdict->is_string() ||
            (*verdict != "printed" && *verdict != "not_printed" && *verdict != "unknown")) {
            field = "verdict";
            why = "must be \"printed\", \"not_printed\" or \"unknown\": what the tape shows";
        } else if (!note || !note->is_string() || note->get<std::string>().empty()) {
            field = "note";
            why = "must say who decided and why (a non-empty string)";
        }
        for (const auto& item : body.items())
            if (field.empty() && item.key() != "verdict" && item.key() != "note") {
                field = item.key();
                why = "is not a field of this request";
            }
        if (!field.empty()) {
            json error = ErrorBody("bad_document", field + ": " + why);
            error["field"] = field;
            SendJson(res, 400, error);
            return;
        }
        int status = 200;
        json answer;
        // On the register's worker: no operation of it runs meanwhile,
        // so a pending record of it is one the hub lost, not one in
        // progress.
        worker->Run([&](RegisterSession&) {
            auto found = hub.journal.Find(key);
            if (!found || found->registerId != worker->Id()) {
                status = 404;
                answer = ErrorBody("unknown_key",
                                   "register " + worker->Id() + " has no operation with this key");
                return;
            }
            JournalEntry entry = *found;
            if (entry.state != "unknown" && entry.state != "pending") {
                status = 409;
                answer = ErrorBody("not_unsettled", "the operation of this key is settled (" +
                                                        entry.state + "): nothing to abandon");
                return;
            }
            const std::string said = (*verdict).get<std::string>();
            entry.state = "abandoned";
            entry.httpStatus = 409;
            entry.answer = ErrorBody(
                "key_abandoned", "a technician abandoned this key unsettled (the tape: " + said +
                                     "); nothing is printed under it again");
            entry.answer["outcome"] = "abandoned";
            entry.answer["verdict"] = said;
            entry.answer["note"] = *note;
            entry.answered = true;
            if (!hub.journal.Write(entry)) {
                status = 503;
                answer = ErrorBody("journal_failed",
                                   "the journal could not be written: the key stays unsettled");
                return;
            }
            answer = json{{"key", key},
                          {"register", worker->Id()},
                          {"outcome", "abandoned"},
                          {"verdict", said},
                          {"note", *note}};
        });
        NoteOutcome(status == 200 ? "abandoned" : "failed");
        SendJson(res, status, answer);
    });
}

} // namespace TavroHub

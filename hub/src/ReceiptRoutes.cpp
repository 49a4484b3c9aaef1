// POST /registers/{id}/receipts and GET /receipts/{key}: a whole receipt
// printed as one unit, at most once per Idempotency-Key.

#include "FailureAnswer.h"
#include "Idempotent.h"
#include "JournalTotals.h"
#include "ReceiptDocument.h"

namespace TavroHub {

namespace {

struct Step {
    const char* name;
    int index; // the line, discount or payment; -1 for the receipt
};

json StepFailure(const char* code, const std::string& message, const PrinterFailure& failure,
                 const Step& step)
{
    json answer = ErrorBody(code, message, failure.code, failure.message);
    answer["step"] = step.name;
    // The index counts from 0: a fault in the third line gives step "line" and index 2. A step of
    // the whole receipt, such as "begin", carries no index.
    if (step.index >= 0) answer["index"] = step.index;
    return answer;
}

json StepFailure(const PrinterFailure& failure, const Step& step)
{
    json answer = FailureBody(failure, step.name);
    if (step.index >= 0) answer["index"] = step.index;
    return answer;
}

// A step failed: cancel the receipt as the recovery guide says, and say
// what became of it. A line fault leaves the outcome open unless the
// register, asked again at once, proves it either way.
OperationResult Recover(RegisterSession& session, const ReceiptDocument& receipt,
                        const std::string& counterBefore, const Step& step, bool anyLineAccepted)
{
    Tavro::RegisterSession& printer = session.printer;
    const PrinterFailure failure = session.Failure();
    OperationResult result;
    const FailureAnswer meaning = AnswerFor(failure);
    if (meaning.status != 503) {
        bool cancelled = true;
        if (printer.ReceiptState() != Tavro::rsNone)
            cancelled = printer.CancelReceipt().Succeeded();
        // The session may believe in a receipt the register never had; the
        // register's status decides.
        Tavro::StatusRecord status;
        const bool answered = cancelled || printer.QuietStatus(status);
        if (!cancelled && answered && !status.receiptOpen) cancelled = true;
        if (answered) {
            // Out of paper the register refuses the cancellation as well:
            // the receipt stays open there, not closed, and is cancelled
            // before the next operation on the register (ServeOnce).
            result.outcome = cancelled && anyLineAccepted ? "cancelled" : "refused";
            result.status = meaning.status;
            result.answer = StepFailure(failure, step);
            if (!cancelled) result.answer["receipt_left_open"] = true;
            return result;
        }
        session.MarkSuspect();
    }
    // The register may have done the step it did not answer. Opening the
    // port again cancels a receipt left open; the counter then tells.
    session.MarkSuspect();
    PrinterFailure reopen;
    std::string now;
    const std::string kind = receipt.refund ? "refund" : "sale";
    if (session.Ensure(reopen) && ReadProofCounter(session, kind, now)) {
        if (now != counterBefore) {
            result.outcome = "closed";
            result.answer = json{{"receipt_number", now}};
            return result;
        }
        result.outcome = "cancelled";
        result.status = 422;
        result.answer =
            StepFailure("line_failed", "the line failed; the receipt was cancelled", failure, step);
        return result;
    }
    result.outcome = "unknown";
    result.status = 503;
    result.answer = StepFailure("outcome_unknown",
                                "the line to the register failed in the middle of the receipt; "
                                "ask GET /receipts/{key} once it answers again",
                                failure, step);
    return result;
}

OperationResult PrintLines(RegisterSession& session, const ReceiptDocument& receipt,
                           const std::string& counterBefore)
{
    Tavro::RegisterSession& printer = session.printer;
    bool accepted = false;
    auto fail = [&](Step step) { return Recover(session, receipt, counterBefore, step, accepted); };

    // Each step marks the driver's answers, so that a refusal is found with
    // the register's own error byte among them (a 100-line receipt has
    // more answers than the driver keeps).
    if (!(receipt.refund ? printer.BeginRefundReceipt() : printer.BeginReceipt()).Succeeded())
        return fail({"begin", -1});
    for (std::size_t i = 0; i < receipt.lines.size(); ++i) {
        const ReceiptItem& item = receipt.lines[i];
        // The name goes to the session as it came, in UTF-8: the driver
        // makes the register's 866 of it.
        printer.MarkAnswers();
        const Tavro::SessionResult line =
            receipt.refund ? printer.PrintRecRefund(item.name, item.tax, item.price, item.weighed,
                                                    item.count, item.article)
                           : printer.PrintRecItem(item.name, item.tax, item.price, item.weighed,
                                                  item.count, item.article);
        if (!line.Succeeded()) return fail({"line", static_cast<int>(i)});
        accepted = true;
    }
    for (std::size_t i = 0; i < receipt.discounts.size(); ++i) {
        const ReceiptDiscount& discount = receipt.discounts[i];
        printer.MarkAnswers();
        if (!printer.PrintDiscount(discount.name, discount.tax, discount.sum).Succeeded())
            return fail({"discount", static_cast<int>(i)});
    }
    printer.MarkAnswers();
    if (!receipt.comment.empty() && !printer.SetComment(receipt.comment).Succeeded())
        return fail({"comment", -1});
    for (std::size_t i = 0; i < receipt.payments.size(); ++i) {
        const ReceiptPayment& payment = receipt.payments[i];
        if (printer.ReceiptState() == Tavro::rsNone) break; // paid in full already
        printer.MarkAnswers();
        if (!printer.Payment(payment.type, payment.sum, payment.comment).Succeeded())
            return fail({"payment", static_cast<int>(i)});
    }
    OperationResult result;
    if (printer.ReceiptState() != Tavro::rsNone) {
        // The payments did not cover the total: nothing may stay open.
        const bool cancelled = printer.CancelReceipt().Succeeded();
        if (!cancelled) return fail({"payment", static_cast<int>(receipt.payments.size()) - 1});
        result.outcome = "cancelled";
        result.status = 422;
        result.answer = ErrorBody("payments_short",
                                  "the payments do not cover the total; the receipt was cancelled");
        result.answer["step"] = "payment";
        result.answer["index"] = static_cast<int>(receipt.payments.size()) - 1;
        return result;
    }
    result.outcome = "closed";
    std::string number;
    const std::string kind = receipt.refund ? "refund" : "sale";
    if (ReadProofCounter(session, kind, number)) {
        result.answer = json{{"receipt_number", number}};
        result.counterAfter = number;
    } else {
        // Closed: the register said so. Only its number went missing.
        session.Failure();
        result.answer = json{{"receipt_number", nullptr}};
    }
    return result;
}

OperationResult PrintReceipt(RegisterSession& session, const ReceiptDocument& receipt,
                             const std::string& counterBefore)
{
    // The tax groups the register keeps depend on its level, known only now
    // that it is open: a group it lacks would be refused in the middle.
    std::string field, why;
    const std::uint32_t level = session.printer.HasProtocolLevel(1) ? 1 : 0;
    if (!FitsLevel(receipt, level, field, why)) {
        OperationResult result;
        result.outcome = "refused";
        result.status = 400;
        result.answer = ErrorBody("bad_document", field + ": " + why);
        result.answer["field"] = field;
        return result;
    }
    OperationResult result = PrintLines(session, receipt, counterBefore);
    // The texts the register cut or printed otherwise, as it printed them:
    // the till's copy of the receipt can say what the customer's says.
    json changes = json::array();
    for (const TextChange& change : TextChanges(receipt, level))
        changes.push_back({{"field", change.field}, {"printed", change.printed}});
    result.answer["changes"] = changes;
    return result;
}

} // namespace

void AttachJournal(HubContext& hub)
{
    for (auto& item : hub.workers) AttachJournal(hub, *item.second);
}

// Ties the settling of unknown records to the worker's housekeeping, which runs on the register's
// own thread. The id is copied into the callback, but the hub is held by reference and must
// outlive the worker.
void AttachJournal(HubContext& hub, RegisterWorker& worker)
{
    const std::string id = worker.Id();
    worker.SetHousekeeping(
        [&hub, id](RegisterSession& session) { SettleUnknown(hub, id, session); });
}

void AddReceiptRoutes(HubRouter& router, HubContext& hub)
{
    router.Post("/registers/{id}/receipts", [&hub](const PlainRequest& req, PlainAnswer& res) {
        RegisterWorker* worker = RegisterOf(hub, req, res);
        std::string key;
        json body;
        if (!worker || !IdempotencyKey(req, res, key) || !ReadJsonBody(hub, req, res, body)) return;
        auto receipt = std::make_shared<ReceiptDocument>();
        std::string field, why;
        if (!ParseReceipt(body, *receipt, field, why)) {
            json error = ErrorBody("bad_document", field + ": " + why);
            error["field"] = field;
            SendJson(res, 400, error);
            return;
        }
        Operation operation;
        operation.kind = receipt->refund ? "refund" : "sale";
        operation.request = json{{"route", "receipts"}, {"body", body}}.dump();
        operation.totals = ReceiptTotals(*receipt);
        operation.run = [receipt](RegisterSession& session, const std::string& before) {
            return PrintReceipt(session, *receipt, before);
        };
        ServeOnce(hub, *worker, key, operation, res);
    });

    router.Get("/receipts/{key}", [&hub](const PlainRequest& req, PlainAnswer& res) {
        const std::string key = req.params.at(0);
        NoteKey(key);
        auto entry = hub.journal.Find(key);
        if (!entry) {
            SendError(res, 404, "unknown_key", "no operation has this Idempotency-Key");
            return;
        }
        NoteRegister(entry->registerId);
        if (entry->state == "unknown") {
            // Give the register's worker a chance to settle it now.
            if (RegisterWorker* worker = hub.Worker(entry->registerId)) {
                worker->Run([](RegisterSession& session) { session.Untouched(); });
                entry = hub.journal.Find(key);
            }
        }
        json answer{{"key", key},
                    {"register", entry->registerId},
                    {"operation", entry->operation},
                    {"outcome", entry->state == "closed" ? json(DoneWord(entry->operation))
                                                         : json(entry->state)}};
        if (entry->state == "closed" && entry->answer.contains("receipt_number"))
            answer["receipt_number"] = entry->answer["receipt_number"];
        if (!entry->answer.is_null()) answer["answer"] = entry->answer;
        NoteOutcome(entry->state);
        SendJson(res, 200, answer);
    });
}

} // namespace TavroHub

#include "OrderConsumer.h"

#include <chrono>
#include <thread>

#include "FleetNames.h"
#include "NatsError.h"

namespace TavroFleet {

namespace {

constexpr int kBatch = 4;

nlohmann::json Refusal(const std::string& code, const std::string& message)
{
    return {{"outcome", "refused"}, {"error", {{"code", code}, {"message", message}}}};
}

} // namespace

OrderFate FateOf(const OrderOutcome& o)
{
    if ((o.outcome == "closed" || o.outcome == "cancelled") && o.durable) return OrderFate::done;
    // A key held by another register or another document is as final as a
    // document the register's rules refuse: delivering it again changes
    // nothing.
    if (o.outcome == "refused" || o.outcome == "conflict") return OrderFate::refused;
    return OrderFate::unsettled;
}

bool OrderConsumer::Bind(jsCtx* context, std::string& error)
{
    js = context;
    jsSubOptions options;
    jsSubOptions_Init(&options);
    options.Stream = kOrdersStream;
    const std::string consumer = ConsumerName(shop);
    options.Consumer = consumer.c_str();
    jsErrCode code = static_cast<jsErrCode>(0);
    const std::string filter = OrdersFilter(shop);
    const natsStatus s = js_PullSubscribe(subscription.put(), js, filter.c_str(), consumer.c_str(),
                                          nullptr, &options, &code);
    if (s != NATS_OK) {
        error = NatsError(("consumer " + consumer).c_str(), s, code);
        subscription.reset();
        return false;
    }
    return true;
}

bool OrderConsumer::Settle(natsMsg* msg, const nlohmann::json& report, const std::string& key,
                           std::string& error)
{
    const std::string text = WireText(report);
    const std::string id = OutcomeId(shop, key);
    jsPubOptions options;
    jsPubOptions_Init(&options);
    options.MsgId = id.c_str();
    options.ExpectStream = kOrdersStream;
    JsPubAck ack;
    jsErrCode code = static_cast<jsErrCode>(0);
    const std::string subject = OutcomeSubject(shop);
    natsStatus s = js_Publish(ack.put(), js, subject.c_str(), text.data(),
                              static_cast<int>(text.size()), &options, &code);
    if (s != NATS_OK) {
        error = NatsError(("outcome of " + key).c_str(), s, code);
        return false;
    }
    // Synchronous: only the server's word that the order is acknowledged
    // counts; a lost acknowledgement is a delivery again, answered from
    // the journal, and its report is a duplicate for the server.
    s = natsMsg_AckSync(msg, nullptr, &code);
    if (s != NATS_OK) {
        error = NatsError(("acknowledgement of " + key).c_str(), s, code);
        return false;
    }
    return true;
}

void OrderConsumer::Handle(natsMsg* msg, std::string& error)
{
    const char* subject = natsMsg_GetSubject(msg);
    const std::string registerId = RegisterOfOrder(shop, subject ? subject : "");
    const char* id = nullptr;
    std::string key;
    if (natsMsgHeader_Get(msg, "Nats-Msg-Id", &id) == NATS_OK && id) key = id;
    uint64_t streamSeq = 0;
    JsMsgMeta meta;
    if (natsMsg_GetMetaData(meta.put(), msg) == NATS_OK) streamSeq = meta.get()->Sequence.Stream;

    nlohmann::json report;
    OrderFate fate = OrderFate::refused;
    if (key.empty()) {
        report = Refusal("no_key", "the order has no message id: it is its Idempotency-Key");
    } else if (registerId.empty()) {
        report = Refusal("bad_subject", "an order's subject is tavro.orders." + shop + ".REGISTER");
    } else {
        bool known = false;
        for (const std::string& r : hub.Registers()) known = known || r == registerId;
        if (!known) {
            report = Refusal("unknown_register", "shop " + shop + " has no register " + registerId +
                                                     "; nothing was sent");
        } else {
            const char* data = natsMsg_GetData(msg);
            const std::string document(data ? data : "",
                                       static_cast<std::size_t>(natsMsg_GetDataLength(msg)));
            if (!hub.HoldOrder(key)) {
                // Printed without its record kept, it could print again
                // after a long outage: it waits for the journal instead.
                natsMsg_NakWithDelay(msg, retryDelayMs, nullptr);
                return;
            }
            const OrderOutcome outcome = hub.SubmitReceipt(registerId, key, document);
            fate = FateOf(outcome);
            report = {{"outcome", outcome.outcome}, {"status", outcome.status}};
            if (outcome.answer.is_object()) {
                if (auto n = outcome.answer.find("receipt_number"); n != outcome.answer.end())
                    report["receipt_number"] = *n;
                if (fate == OrderFate::refused) {
                    report["error"] = {{"code", outcome.answer.value("code", "")},
                                       {"message", outcome.answer.value("message", "")}};
                }
            }
        }
    }
    if (fate == OrderFate::unsettled) {
        // Not an acknowledgement: delivered again after the delay, and
        // answered then from the journal once the outcome is known.
        natsMsg_NakWithDelay(msg, retryDelayMs, nullptr);
        return;
    }
    report["shop"] = shop;
    report["register"] = registerId;
    report["key"] = key;
    report["order_seq"] = streamSeq;
    // The outcome is on the journal's disk: a link that drops now is
    // waited for here (the client reconnects by itself) rather than
    // leaving the order to come back after the consumer's wait, up to half
    // of it, so that the acknowledgement still reaches the server in time.
    const std::string reportKey = key.empty() ? "#" + std::to_string(streamSeq) : key;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool settled = false;
    while (!(settled = Settle(msg, report, reportKey, error)) && !stopping() &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        error.clear();
    }
    // Acknowledged: the centre will not deliver it again, and the record
    // need live only its days (at least the duplicate window).
    if (settled && !key.empty()) hub.ReleaseOrder(key);
}

bool OrderConsumer::Step(int waitMs, int& handled, std::string& error)
{
    handled = 0;
    error.clear();
    if (!subscription) {
        error = "not bound to the shop's consumer";
        return false;
    }
    NatsMsgBatch batch;
    const natsStatus s =
        natsSubscription_Fetch(batch.get(), subscription.get(), kBatch, waitMs, nullptr);
    if (s == NATS_TIMEOUT) return true;
    if (s != NATS_OK) {
        error = NatsError("orders", s);
        return false;
    }
    for (int i = 0; i < batch.size(); ++i) {
        // After a fault the rest of the batch goes back at once rather than
        // after the consumer's acknowledgement wait.
        if (!error.empty()) {
            natsMsg_NakWithDelay(batch.at(i), retryDelayMs, nullptr);
            continue;
        }
        Handle(batch.at(i), error);
        ++handled;
    }
    return error.empty();
}

} // namespace TavroFleet

#pragma once
// Centre to shop: the shop's durable consumer on TAVRO_ORDERS. Each order
// is a receipt document for the register its subject names, under the key
// its message id gives; it is printed through the hub's journal, and
// acknowledged only once its outcome is definite, on the journal's disk
// and reported on tavro.outcomes.SHOP. An order whose outcome is not known
// yet is left for the server to deliver again; the journal answers that
// delivery without printing twice.

#include <functional>
#include <string>

#include "FleetHub.h"
#include "NatsOwners.h"

namespace TavroFleet {

enum class OrderFate {
    done,     // closed or cancelled, on the disk: report and acknowledge
    refused,  // the document or the order cannot be printed: report and acknowledge
    unsettled // not known yet: deliver again later
};

OrderFate FateOf(const OrderOutcome& outcome);

class OrderConsumer {
public:
    // `stopping` ends the retries of a report that could not be sent.
    OrderConsumer(std::string shop, FleetHub& hub, int64_t retryDelayMs,
                  std::function<bool()> stopping)
        : shop(std::move(shop)), hub(hub), retryDelayMs(retryDelayMs), stopping(std::move(stopping))
    {}

    // Binds to the shop's durable consumer (EnsureLayout made it).
    bool Bind(jsCtx* js, std::string& error);
    void Unbind() { subscription.reset(); }
    bool Bound() const { return static_cast<bool>(subscription); }
    // Takes the orders waiting, at most a few, waiting up to `waitMs` for
    // the first; false with `error` on a fault (nothing waiting is none).
    bool Step(int waitMs, int& handled, std::string& error);

private:
    // Reports an order's outcome and acknowledges it; false when either
    // failed (the server delivers the order again).
    bool Settle(natsMsg* msg, const nlohmann::json& report, const std::string& key,
                std::string& error);
    void Handle(natsMsg* msg, std::string& error);

    std::string shop;
    FleetHub& hub;
    int64_t retryDelayMs;
    std::function<bool()> stopping;
    jsCtx* js = nullptr;
    NatsSubscription subscription;
};

} // namespace TavroFleet

#include "HubFleet.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

#include <chrono>

#include "Fleet.h"
#include "FleetView.h"
#include "HubLog.h"
#include "JournalFeed.h"

namespace TavroHub {

namespace {

// The hub's side of the fleet's seam: an order goes through the very
// route a till's POST /registers/{id}/receipts takes, so that it is
// checked, journalled and printed exactly as one.
class ShopSide : public TavroFleet::FleetHub {
public:
    explicit ShopSide(HubContext& hub) : hub(hub), feed(hub.journal)
    {
        HubRouter router;
        AddReceiptRoutes(router, hub);
        for (const HubRouter::Entry& entry : router.Entries()) {
            if (entry.route.method == "POST" && entry.route.path == "/registers/{id}/receipts")
                receipts = entry.handler;
        }
    }

    std::vector<std::string> Registers() override
    {
        std::shared_lock<std::shared_mutex> lock(hub.registersLock);
        std::vector<std::string> ids;
        for (const auto& item : hub.workers) ids.push_back(item.first);
        return ids;
    }

    TavroFleet::OrderOutcome SubmitReceipt(const std::string& registerId, const std::string& key,
                                           const std::string& document) override
    {
        TavroFleet::OrderOutcome outcome;
        // The till's limit holds for the centre's documents too.
        if (document.size() > hub.config.maxBodyBytes) {
            outcome.outcome = "refused";
            outcome.status = 413;
            outcome.answer = ErrorBody("too_large", "the document is larger than max_body_bytes (" +
                                                        std::to_string(hub.config.maxBodyBytes) +
                                                        "); nothing was sent");
            return outcome;
        }
        PlainRequest req;
        req.params = {registerId};
        req.AddHeader("Idempotency-Key", key);
        req.rawBody = document;
        PlainAnswer res;
        receipts(req, res);
        outcome.status = res.status;
        outcome.answer = json::parse(res.body, nullptr, false);
        if (outcome.answer.is_discarded()) outcome.answer = nullptr;
        outcome.outcome = OutcomeOf(res.status, outcome.answer);
        // Done only when the journal's disk says so: an outcome the disk
        // refused is held in memory, and a restart would find it pending.
        if (auto record = hub.journal.Find(key)) outcome.durable = record->state == outcome.outcome;
        return outcome;
    }

    std::vector<TavroFleet::FleetRecord> RecordsAfter(long long seq, int limit) override
    {
        return feed.RecordsAfter(seq, limit);
    }
    bool HoldOrder(const std::string& key) override { return hub.journal.HoldKey(key, true); }
    void ReleaseOrder(const std::string& key) override
    {
        // Not let go, the key is only kept longer than it needs to be.
        if (!hub.journal.HoldKey(key, false))
            HubLog(HubLogLevel::Warning, "tavro-hub: fleet: the journal keeps order " + key +
                                             " past its days: it could not let it go");
    }
    long long LastSeq() override { return feed.LastSeq(); }
    bool ReadRelayed(long long& seq) override { return feed.ReadRelayed(seq); }
    bool WriteRelayed(long long seq) override { return feed.WriteRelayed(seq); }

    // Without asking the registers (that would queue behind receipts):
    // what the hub knows of each, its queue and what its journal waits on.
    std::vector<TavroFleet::RegisterState> States() override
    {
        std::vector<TavroFleet::RegisterState> states;
        std::shared_lock<std::shared_mutex> lock(hub.registersLock);
        for (const auto& item : hub.workers) {
            const int load = item.second->Load();
            const std::size_t unsettled = hub.journal.Unsettled(item.first).size();
            const char* state = unsettled > 0 ? "unsettled" : load > 0 ? "busy" : "idle";
            states.push_back({item.first, state, {{"load", load}, {"unsettled", unsettled}}});
        }
        return states;
    }

    void Log(const std::string& line) override { HubLog(HubLogLevel::Info, "tavro-hub: " + line); }

private:
    // The outcome word of the hub's answer; for an answer without one, a
    // refusal the document or the key earned, or nothing sent.
    static std::string OutcomeOf(int status, const json& answer)
    {
        if (answer.is_object() && answer.contains("outcome") && answer["outcome"].is_string())
            return answer["outcome"].get<std::string>();
        if (status == 409) return "conflict";
        if (status >= 400 && status < 500 && status != 408 && status != 429) return "refused";
        return "not_sent";
    }

    HubContext& hub;
    TavroFleet::JournalFeed feed;
    HubRouter::Handler receipts;
};

struct ShopLink {
    ShopSide side;
    TavroFleet::Fleet fleet;
    ShopLink(HubContext& hub) : side(hub), fleet(hub.config.fleet, side) {}
};

} // namespace

bool AttachFleet(HubContext& hub, std::string& /*error*/)
{
    if (!hub.config.fleet.Enabled()) return true;
    // Made when the hub has started and gone when it stops, on the
    // program's thread; read by the status answers' threads meanwhile.
    struct Holder {
        std::mutex lock;
        std::unique_ptr<ShopLink> link;
    };
    auto holder = std::make_shared<Holder>();
    hub.started = [&hub, holder] {
        auto link = std::make_unique<ShopLink>(hub);
        link->fleet.Start();
        std::lock_guard<std::mutex> guard(holder->lock);
        holder->link = std::move(link);
    };
    hub.stopping = [holder] {
        std::unique_ptr<ShopLink> link;
        {
            std::lock_guard<std::mutex> guard(holder->lock);
            link = std::move(holder->link);
        }
        // Stopped outside the lock: a status answer meanwhile says so.
        link.reset();
    };
    hub.fleetState = [holder] {
        std::lock_guard<std::mutex> guard(holder->lock);
        if (!holder->link)
            return json{{"connected", false}, {"ready", false}, {"error", "not started"}};
        const TavroFleet::FleetHealth health = holder->link->fleet.Health();
        return json{{"connected", health.connected},
                    {"ready", health.ready},
                    {"error", health.error},
                    {"relayed", health.relayed},
                    {"journal_lag", health.waiting}};
    };
    return true;
}

bool ReadFleetRows(const HubContext& hub, json& rows, int& status, std::string& why)
{
    if (!hub.config.fleet.Enabled()) {
        status = 404;
        why = "this hub is not a shop of a chain: its configuration has no \"fleet\"";
        return false;
    }
    std::vector<TavroFleet::FleetRow> found;
    if (!TavroFleet::ReadFleet(hub.config.fleet.url, hub.config.fleet.credentials, found, why)) {
        status = 502;
        return false;
    }
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    rows = TavroFleet::FleetRowsJson(found, now);
    return true;
}

} // namespace TavroHub

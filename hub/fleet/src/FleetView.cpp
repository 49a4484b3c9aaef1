/*
 * Builds the fleet view from two sources on the server: the consumers of the orders stream give
 * the orders waiting per shop, and the status bucket gives one row per readable register entry.
 * ReadFleet collects the counts first, because each row looks its shop up in them as it is made.
 * FleetRowsJson and FleetTable then render the sorted rows without touching the server, and take
 * the present time from the caller so that ages are measured against one clock reading.
 */
#include "FleetView.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "FleetConnect.h"
#include "FleetNames.h"
#include "NatsError.h"

namespace TavroFleet {

namespace {

// Frees the list that js_Consumers allocates on each way out of ReadFleet, early error returns
// included.
class ConsumerList {
public:
    ~ConsumerList()
    {
        if (list) jsConsumerInfoList_Destroy(list);
    }
    jsConsumerInfoList* list = nullptr;
};

// Each unit runs up to two of the next one, so a small age keeps its precision: 119 s is "119s",
// 120 s is "2m", 7200 s is "2h" and 172800 s is "2d". A time ahead of the reader's clock gives
// "?".
std::string Age(long long ms)
{
    if (ms < 0) return "?";
    const long long s = ms / 1000;
    if (s < 120) return std::to_string(s) + "s";
    if (s < 7200) return std::to_string(s / 60) + "m";
    if (s < 172800) return std::to_string(s / 3600) + "h";
    return std::to_string(s / 86400) + "d";
}

// A negative count means not known, such as the -1 that ReadFleet stores when journal_lag is
// missing.
std::string Number(long long n)
{
    return n < 0 ? "-" : std::to_string(n);
}

} // namespace

bool ReadFleet(const std::string& url, const std::string& credentials, std::vector<FleetRow>& rows,
               std::string& error)
{
    NatsConnection connection;
    // Declared after the connection and so destroyed before it.
    JsContext js;
    if (!FleetConnect({url, credentials, "tavro fleet status"}, connection, js, error))
        return false;

    std::map<std::string, long long> waiting;
    ConsumerList consumers;
    jsErrCode code = static_cast<jsErrCode>(0);
    natsStatus s = js_Consumers(&consumers.list, js.get(), kOrdersStream, nullptr, &code);
    // Not found is no fault here: the counts stay empty and the rows are still read.
    if (s != NATS_OK && s != NATS_NOT_FOUND) {
        error = NatsError("the shops' consumers", s, code);
        return false;
    }
    const std::string prefix = ConsumerName("");
    for (int i = 0; consumers.list && i < consumers.list->Count; ++i) {
        const jsConsumerInfo* c = consumers.list->List[i];
        const std::string name = c->Name ? c->Name : "";
        if (name.rfind(prefix, 0) != 0) continue;
        // Orders not yet delivered plus those delivered but not acknowledged: 3 and 1 under
        // consumer "shop_s1" make 4 for s1.
        waiting[name.substr(prefix.size())] =
            static_cast<long long>(c->NumPending) + static_cast<long long>(c->NumAckPending);
    }

    KvStore kv;
    s = js_KeyValue(kv.put(), js.get(), kRegistersBucket);
    if (s == NATS_NOT_FOUND) return true; // no shop has spoken yet
    if (s != NATS_OK) {
        error = NatsError((std::string("bucket ") + kRegistersBucket).c_str(), s);
        return false;
    }
    KvKeys keys;
    s = kvStore_Keys(keys.get(), kv.get(), nullptr);
    // A bucket without keys also answers not found; the list is then still zeroed, so the loop
    // below does not run.
    if (s != NATS_OK && s != NATS_NOT_FOUND) {
        error = NatsError("the registers' states", s);
        return false;
    }
    for (int i = 0; i < keys.size(); ++i) {
        KvEntry entry;
        // A key can go between the listing and this read, so a failed read costs only its own row.
        if (kvStore_Get(entry.put(), kv.get(), keys.at(i)) != NATS_OK) continue;
        const char* text = kvEntry_ValueString(entry.get());
        // With exceptions off, text that is not JSON comes back as a discarded value, which the
        // object test below drops.
        const nlohmann::json value = nlohmann::json::parse(text ? text : "", nullptr, false);
        if (!value.is_object()) continue;
        // Any shop writes the bucket: a field of another type reads as
        // missing rather than throwing out of the whole view.
        const auto textOf = [](const nlohmann::json& o, const char* name) {
            const auto it = o.find(name);
            return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        const auto number = [](const nlohmann::json& o, const char* name, long long missing) {
            const auto it = o.find(name);
            return it != o.end() && it->is_number_integer() ? it->get<long long>() : missing;
        };
        FleetRow row;
        row.shop = textOf(value, "shop");
        row.registerId = textOf(value, "register");
        row.state = textOf(value, "state");
        row.atMs = number(value, "at_ms", 0);
        if (auto link = value.find("link"); link != value.end() && link->is_object()) {
            row.journalLag = number(*link, "journal_lag", -1);
            row.error = textOf(*link, "error");
        }
        // Matched by the shop named in the value, not by the bucket key; without a consumer of
        // that name the row keeps its default.
        if (auto w = waiting.find(row.shop); w != waiting.end()) row.ordersWaiting = w->second;
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [](const FleetRow& a, const FleetRow& b) {
        return a.shop != b.shop ? a.shop < b.shop : a.registerId < b.registerId;
    });
    return true;
}

// Numbers go out raw, unlike in the table: an unknown journal_lag stays -1, and age_ms is negative
// when the writer's clock is ahead of nowMs.
nlohmann::json FleetRowsJson(const std::vector<FleetRow>& rows, long long nowMs)
{
    nlohmann::json out = nlohmann::json::array();
    for (const FleetRow& r : rows)
        out.push_back({{"shop", r.shop},
                       {"register", r.registerId},
                       {"state", r.state},
                       {"age_ms", nowMs - r.atMs},
                       {"journal_lag", r.journalLag},
                       {"orders_waiting", r.ordersWaiting},
                       {"error", r.error}});
    return out;
}

std::string FleetTable(const std::vector<FleetRow>& rows, long long nowMs)
{
    const std::vector<std::string> head = {"SHOP",        "REGISTER",       "STATE", "AGE",
                                           "JOURNAL LAG", "ORDERS WAITING", "LINK"};
    std::vector<std::vector<std::string>> cells = {head};
    for (const FleetRow& r : rows) {
        cells.push_back({r.shop, r.registerId, r.state, Age(nowMs - r.atMs), Number(r.journalLag),
                         Number(r.ordersWaiting), r.error.empty() ? "ok" : r.error});
    }
    // The widths need a full pass before any line is written. They include the headings and are
    // the maximum of each column, so the padding subtraction below cannot wrap.
    std::vector<std::size_t> width(head.size(), 0);
    for (const auto& line : cells)
        for (std::size_t i = 0; i < line.size(); ++i) width[i] = std::max(width[i], line[i].size());
    std::string out;
    for (const auto& line : cells) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            text += line[i];
            // Two spaces part the columns: "s1" under a width of 4 gets 4 - 2 + 2 = 4. The last
            // column gets none, so lines have no trailing blanks.
            if (i + 1 < line.size()) text += std::string(width[i] - line[i].size() + 2, ' ');
        }
        out += text + "\n";
    }
    return out;
}

} // namespace TavroFleet

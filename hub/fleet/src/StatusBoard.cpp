/*
 * Publishes the state of the hub's registers to a key-value bucket, skipping those that have not
 * changed. Bind must succeed first, or Publish fails at once. Publish compares each state's text
 * with the copy in `written` and keeps the new copy only after the bucket took the value, so a
 * register whose write failed is tried again on the next call.
 */
#include "StatusBoard.h"

#include <chrono>

#include "FleetNames.h"
#include "NatsError.h"

namespace TavroFleet {

namespace {

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

bool StatusBoard::Bind(jsCtx* js, std::string& error)
{
    const natsStatus s = js_KeyValue(kv.put(), js, kRegistersBucket);
    if (s != NATS_OK) {
        error = NatsError((std::string("bucket ") + kRegistersBucket).c_str(), s);
        return false;
    }
    // Forgetting the old texts makes the first Publish after a bind write every register, even
    // when not `due`.
    written.clear();
    return true;
}

bool StatusBoard::Publish(bool due, const nlohmann::json& link, std::string& error)
{
    if (!kv) {
        error = "not bound to the status bucket";
        return false;
    }
    for (const RegisterState& r : hub.States()) {
        nlohmann::json value = {{"shop", shop},
                                {"register", r.registerId},
                                {"state", r.state},
                                {"detail", r.detail},
                                {"link", link}};
        // Taken before at_ms is added: with the time in it, unchanged states would not match.
        const std::string same = WireText(value);
        auto it = written.find(r.registerId);
        if (!due && it != written.end() && it->second == same) continue;
        value["at_ms"] = NowMs();
        const std::string text = WireText(value);
        const std::string key = RegisterKey(shop, r.registerId);
        const natsStatus s = kvStore_PutString(nullptr, kv.get(), key.c_str(), text.c_str());
        if (s != NATS_OK) {
            error = NatsError(("status " + key).c_str(), s);
            return false;
        }
        written[r.registerId] = same;
    }
    return true;
}

} // namespace TavroFleet

#pragma once
// The centre's side in the tests: publishes orders and reads what the
// shops sent, straight over the NATS client.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FleetConnect.h"
#include "FleetNames.h"
#include "NatsOwners.h"

namespace TavroFleetTest {

struct Stored {
    std::string subject;
    std::string id;
    nlohmann::json body;
};

class Centre {
public:
    bool Connect(const std::string& url)
    {
        std::string error;
        return TavroFleet::FleetConnect({url, "", "centre"}, connection, js, error);
    }
    jsCtx* Js() { return js.get(); }

    // Publishes an order; `key` empty: without a message id. True when the
    // server took it as new; `duplicate` says the server had it already.
    bool Order(const std::string& shop, const std::string& registerId, const std::string& key,
               const nlohmann::json& document)
    {
        bool duplicate = false;
        return Publish(shop, registerId, key, document, duplicate) && !duplicate;
    }
    bool Publish(const std::string& shop, const std::string& registerId, const std::string& key,
                 const nlohmann::json& document, bool& duplicate)
    {
        const std::string subject = TavroFleet::OrdersSubject(shop, registerId);
        const std::string text = document.dump();
        jsPubOptions options;
        jsPubOptions_Init(&options);
        if (!key.empty()) options.MsgId = key.c_str();
        TavroFleet::JsPubAck ack;
        jsErrCode code = static_cast<jsErrCode>(0);
        if (js_Publish(ack.put(), js.get(), subject.c_str(), text.data(),
                       static_cast<int>(text.size()), &options, &code) != NATS_OK)
            return false;
        duplicate = ack.get()->Duplicate;
        return true;
    }

    // Every message of `stream` whose subject begins with `prefix`, in order.
    std::vector<Stored> Read(const char* stream, const std::string& prefix)
    {
        std::vector<Stored> out;
        TavroFleet::JsStreamInfo info;
        if (js_GetStreamInfo(info.put(), js.get(), stream, nullptr, nullptr) != NATS_OK) return out;
        for (uint64_t seq = info.get()->State.FirstSeq;
             info.get()->State.Msgs > 0 && seq <= info.get()->State.LastSeq; ++seq) {
            TavroFleet::NatsMsg msg;
            if (js_GetMsg(msg.put(), js.get(), stream, seq, nullptr, nullptr) != NATS_OK) continue;
            const std::string subject = natsMsg_GetSubject(msg.get());
            if (subject.rfind(prefix, 0) != 0) continue;
            const char* id = nullptr;
            natsMsgHeader_Get(msg.get(), "Nats-Msg-Id", &id);
            const std::string data(natsMsg_GetData(msg.get()),
                                   static_cast<std::size_t>(natsMsg_GetDataLength(msg.get())));
            out.push_back({subject, id ? id : "", nlohmann::json::parse(data, nullptr, false)});
        }
        return out;
    }

    std::vector<Stored> Outcomes(const std::string& shop, const std::string& key)
    {
        std::vector<Stored> out;
        for (auto& m : Read(TavroFleet::kOrdersStream, TavroFleet::OutcomeSubject(shop)))
            if (m.body.value("key", "") == key) out.push_back(m);
        return out;
    }

    // Orders of `shop` not yet acknowledged (waiting or delivered).
    long long Unacknowledged(const std::string& shop)
    {
        TavroFleet::JsConsumerInfo info;
        const std::string name = TavroFleet::ConsumerName(shop);
        if (js_GetConsumerInfo(info.put(), js.get(), TavroFleet::kOrdersStream, name.c_str(),
                               nullptr, nullptr) != NATS_OK)
            return -1;
        return static_cast<long long>(info.get()->NumPending) + info.get()->NumAckPending;
    }

    nlohmann::json Status(const std::string& key)
    {
        TavroFleet::KvStore kv;
        TavroFleet::KvEntry entry;
        if (js_KeyValue(kv.put(), js.get(), TavroFleet::kRegistersBucket) != NATS_OK ||
            kvStore_Get(entry.put(), kv.get(), key.c_str()) != NATS_OK)
            return nullptr;
        return nlohmann::json::parse(kvEntry_ValueString(entry.get()), nullptr, false);
    }

private:
    TavroFleet::NatsConnection connection;
    TavroFleet::JsContext js;
};

} // namespace TavroFleetTest

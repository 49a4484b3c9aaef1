#include "FleetLayout.h"

#include <set>
#include <vector>

#include "FleetNames.h"
#include "NatsError.h"

namespace TavroFleet {

namespace {

constexpr int64_t kSecondNs = 1000LL * 1000 * 1000;
constexpr int64_t kHourNs = 3600 * kSecondNs;
constexpr int64_t kDayNs = 24 * kHourNs;

// Every shop's journal, kept until the centre has archived it: no age or
// size limit of its own (the server's max_file_store bounds it), and a
// full store refuses new records (the shops keep them and send them
// again) rather than dropping the oldest. The duplicate window
// covers a publish whose acknowledgement was lost on a link that came back
// within a day; after longer the relay asks the stream where it stands.
const StreamSettings kJournal{kJournalStream, {"tavro.journal.>", nullptr}, 1, 0, -1, 1024 * 1024,
                              kDayNs};

// Orders to the shops and their outcomes, kept 30 days (a shop away for
// longer never sees an order: the centre has no outcome for it); a centre
// that publishes an order again within a day (its own retry) is deduplicated
// by the order's key.
const StreamSettings kOrders{
    kOrdersStream, {"tavro.orders.>", "tavro.outcomes.>"}, 2, 30 * kDayNs, -1, 256 * 1024, kDayNs};

// A receipt takes seconds; a register that does not answer is given up by
// the session within its own limits, well inside this.
constexpr int64_t kAckWaitNs = 120 * kSecondNs;

std::string Duration(int64_t ns)
{
    if (ns == 0) return "none";
    if (ns % kDayNs == 0) return std::to_string(ns / kDayNs) + "d";
    if (ns % kHourNs == 0) return std::to_string(ns / kHourNs) + "h";
    if (ns % kSecondNs == 0) return std::to_string(ns / kSecondNs) + "s";
    return std::to_string(ns) + "ns";
}

std::string Mismatch(const std::string& what, const std::string& setting, const std::string& found,
                     const std::string& wanted)
{
    return what + ": " + setting + " is " + found + " on the server, the fleet needs " + wanted +
           " (docs/fleet.md); nothing was changed";
}

bool CheckStream(const StreamSettings& want, const jsStreamConfig& have, std::string& error)
{
    const std::string what = std::string("stream ") + want.name;
    std::set<std::string> wanted(want.subjects, want.subjects + want.subjectCount);
    std::set<std::string> found;
    for (int i = 0; i < have.SubjectsLen; ++i) found.insert(have.Subjects[i]);
    auto list = [](const std::set<std::string>& s) {
        std::string text;
        for (const auto& x : s) text += (text.empty() ? "" : ", ") + x;
        return "[" + text + "]";
    };
    if (found != wanted)
        error = Mismatch(what, "subjects", list(found), list(wanted));
    else if (have.Retention != js_LimitsPolicy)
        error = Mismatch(what, "retention", "not limits", "limits");
    else if (have.Storage != js_FileStorage)
        error = Mismatch(what, "storage", "memory", "file");
    else if (have.Discard != js_DiscardNew)
        error = Mismatch(what, "discard", "old", "new");
    else if (have.Duplicates != want.duplicatesNs)
        error = Mismatch(what, "duplicate window", Duration(have.Duplicates),
                         Duration(want.duplicatesNs));
    else if (have.MaxAge != want.maxAgeNs)
        error = Mismatch(what, "max age", Duration(have.MaxAge), Duration(want.maxAgeNs));
    else if (have.MaxBytes != want.maxBytes)
        error = Mismatch(what, "max bytes", std::to_string(have.MaxBytes),
                         std::to_string(want.maxBytes));
    else if (have.MaxMsgSize != want.maxMsgSize)
        error = Mismatch(what, "max message size", std::to_string(have.MaxMsgSize),
                         std::to_string(want.maxMsgSize));
    else if (have.MaxMsgs > 0 || have.MaxMsgsPerSubject > 0)
        error = Mismatch(what, "message count limit", "set", "none");
    return error.empty();
}

bool EnsureStream(jsCtx* js, const StreamSettings& want, std::string& error)
{
    JsStreamInfo info;
    jsErrCode code = static_cast<jsErrCode>(0);
    natsStatus s = js_GetStreamInfo(info.put(), js, want.name, nullptr, &code);
    if (s == NATS_NOT_FOUND || code == JSStreamNotFoundErr) {
        jsStreamConfig config;
        jsStreamConfig_Init(&config);
        config.Name = want.name;
        config.Subjects = const_cast<const char**>(want.subjects);
        config.SubjectsLen = want.subjectCount;
        config.Retention = js_LimitsPolicy;
        config.Storage = js_FileStorage;
        config.Discard = js_DiscardNew;
        config.MaxAge = want.maxAgeNs;
        config.MaxBytes = want.maxBytes;
        config.MaxMsgSize = want.maxMsgSize;
        config.Duplicates = want.duplicatesNs;
        config.Replicas = 1;
        code = static_cast<jsErrCode>(0);
        s = js_AddStream(info.put(), js, &config, nullptr, &code);
        // Another shop made it meanwhile: check that one.
        if (code == JSStreamNameExistErr)
            s = js_GetStreamInfo(info.put(), js, want.name, nullptr, &code);
    }
    if (s != NATS_OK || !info || !info.get()->Config) {
        error = NatsError((std::string("stream ") + want.name).c_str(), s, code);
        return false;
    }
    return CheckStream(want, *info.get()->Config, error);
}

bool EnsureConsumer(jsCtx* js, const std::string& shop, std::string& error)
{
    const std::string name = ConsumerName(shop);
    const std::string filter = OrdersFilter(shop);
    const std::string what = "consumer " + name;
    JsConsumerInfo info;
    jsErrCode code = static_cast<jsErrCode>(0);
    natsStatus s = js_GetConsumerInfo(info.put(), js, kOrdersStream, name.c_str(), nullptr, &code);
    if (s == NATS_NOT_FOUND || code == JSConsumerNotFoundErr) {
        jsConsumerConfig config;
        jsConsumerConfig_Init(&config);
        config.Durable = name.c_str();
        config.FilterSubject = filter.c_str();
        config.AckPolicy = js_AckExplicit;
        config.DeliverPolicy = js_DeliverAll;
        config.AckWait = kAckWaitNs;
        config.MaxDeliver = -1;
        code = static_cast<jsErrCode>(0);
        s = js_AddConsumer(info.put(), js, kOrdersStream, &config, nullptr, &code);
    }
    if (s != NATS_OK || !info || !info.get()->Config) {
        error = NatsError(what.c_str(), s, code);
        return false;
    }
    const jsConsumerConfig& have = *info.get()->Config;
    const std::string found = have.FilterSubject ? have.FilterSubject : "";
    if (found != filter)
        error = Mismatch(what, "filter", found, filter);
    else if (have.AckPolicy != js_AckExplicit)
        error = Mismatch(what, "ack policy", "not explicit", "explicit");
    else if (have.DeliverPolicy != js_DeliverAll)
        error = Mismatch(what, "deliver policy", "not all", "all");
    else if (have.MaxDeliver > 0)
        error = Mismatch(what, "max deliver", std::to_string(have.MaxDeliver), "unlimited");
    else if (have.DeliverSubject && *have.DeliverSubject)
        error = Mismatch(what, "kind", "push", "pull");
    return error.empty();
}

bool EnsureBucket(jsCtx* js, std::string& error)
{
    KvStore kv;
    natsStatus s = js_KeyValue(kv.put(), js, kRegistersBucket);
    if (s == NATS_NOT_FOUND) {
        kvConfig config;
        kvConfig_Init(&config);
        config.Bucket = kRegistersBucket;
        config.History = 1;
        config.StorageType = js_FileStorage;
        config.Replicas = 1;
        s = js_CreateKeyValue(kv.put(), js, &config);
    }
    if (s != NATS_OK) {
        error = NatsError((std::string("bucket ") + kRegistersBucket).c_str(), s);
        return false;
    }
    KvStatus status;
    s = kvStore_Status(status.put(), kv.get());
    if (s != NATS_OK) {
        error = NatsError((std::string("bucket ") + kRegistersBucket).c_str(), s);
        return false;
    }
    // A time to live would make a shop whose link is down vanish from the
    // fleet view instead of showing how old its last word is.
    if (kvStatus_TTL(status.get()) != 0) {
        error = Mismatch(std::string("bucket ") + kRegistersBucket, "time to live",
                         Duration(kvStatus_TTL(status.get())), "none");
        return false;
    }
    return true;
}

} // namespace

const StreamSettings& JournalStreamSettings()
{
    return kJournal;
}

const StreamSettings& OrdersStreamSettings()
{
    return kOrders;
}

int64_t OrderAckWaitNs()
{
    return kAckWaitNs;
}

bool EnsureLayout(jsCtx* js, const std::string& shop, std::string& error)
{
    return EnsureStream(js, kJournal, error) && EnsureStream(js, kOrders, error) &&
           (shop.empty() || EnsureConsumer(js, shop, error)) && EnsureBucket(js, error);
}

} // namespace TavroFleet

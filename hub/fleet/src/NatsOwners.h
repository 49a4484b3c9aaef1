/*
 * Binds each NATS handle type to the client's matching destroy call. Handles that are single
 * pointers share NatsTraits, while the two lists that the client fills in place have small classes
 * of their own, which also own what the lists point to.
 */
#pragma once
// An owner (UniqueAny.h) for each handle of the NATS C client, so that no
// error path leaks one or frees it twice.

#include <nats/nats.h>

#include "UniqueAny.h"

namespace TavroFleet {

// The destroy function is part of the type and must take a T*, so an alias that pairs a handle
// with another type's function does not compile.
template <class T, void (*Destroy)(T*)>
struct NatsTraits {
    using Type = T*;
    static constexpr Type Empty() noexcept { return nullptr; }
    static constexpr bool IsValid(Type p) noexcept { return p != nullptr; }
    static void Free(Type p) noexcept { Destroy(p); }
};

using NatsOptions = UniqueAny<NatsTraits<natsOptions, natsOptions_Destroy>>;
using NatsConnection = UniqueAny<NatsTraits<natsConnection, natsConnection_Destroy>>;
using JsContext = UniqueAny<NatsTraits<jsCtx, jsCtx_Destroy>>;
using NatsSubscription = UniqueAny<NatsTraits<natsSubscription, natsSubscription_Destroy>>;
using NatsMsg = UniqueAny<NatsTraits<natsMsg, natsMsg_Destroy>>;
using JsPubAck = UniqueAny<NatsTraits<jsPubAck, jsPubAck_Destroy>>;
using JsStreamInfo = UniqueAny<NatsTraits<jsStreamInfo, jsStreamInfo_Destroy>>;
using JsConsumerInfo = UniqueAny<NatsTraits<jsConsumerInfo, jsConsumerInfo_Destroy>>;
using KvStore = UniqueAny<NatsTraits<kvStore, kvStore_Destroy>>;
using KvEntry = UniqueAny<NatsTraits<kvEntry, kvEntry_Destroy>>;
using KvStatus = UniqueAny<NatsTraits<kvStatus, kvStatus_Destroy>>;
using JsMsgMeta = UniqueAny<NatsTraits<jsMsgMetaData, jsMsgMetaData_Destroy>>;

// A batch of fetched messages: the list is a value the client fills.
class NatsMsgBatch {
public:
    NatsMsgBatch() = default;
    ~NatsMsgBatch() { natsMsgList_Destroy(&list); }
    // A copy would hold the same message pointers and destroy them a second time.
    NatsMsgBatch(const NatsMsgBatch&) = delete;
    NatsMsgBatch& operator=(const NatsMsgBatch&) = delete;
    natsMsgList* get() { return &list; }
    int size() const { return list.Count; }
    // The message stays the batch's and ends with it; the index is not checked and must be below
    // size().
    natsMsg* at(int i) const { return list.Msgs[i]; }

private:
    // Zeroed, so an unfilled batch has size 0 and nothing to destroy.
    natsMsgList list{};
};

// The key names of a bucket, owned like a message batch: a pointer from at() ends with this
// object, so a name needed longer has to be copied.
class KvKeys {
public:
    KvKeys() = default;
    ~KvKeys() { kvKeysList_Destroy(&list); }
    KvKeys(const KvKeys&) = delete;
    KvKeys& operator=(const KvKeys&) = delete;
    kvKeysList* get() { return &list; }
    int size() const { return list.Count; }
    const char* at(int i) const { return list.Keys[i]; }

private:
    kvKeysList list{};
};

} // namespace TavroFleet

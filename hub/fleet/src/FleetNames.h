#pragma once
// The names the shops and the centre agree on: streams, subjects, message
// ids, the durable consumer and the status keys (docs/fleet.md).

#include <string>

#include <nlohmann/json.hpp>

namespace TavroFleet {

constexpr const char* kJournalStream = "TAVRO_JOURNAL";
constexpr const char* kOrdersStream = "TAVRO_ORDERS";
constexpr const char* kRegistersBucket = "tavro_registers";

std::string JournalSubject(const std::string& shop, const std::string& registerId);
// A journal record's message id: the shop and its hub's sequence number.
std::string RecordId(const std::string& shop, long long seq);
// The sequence number of a record id of `shop`; 0 when it is not one.
long long SeqOfRecordId(const std::string& shop, const std::string& id);
std::string OrdersSubject(const std::string& shop, const std::string& registerId);
std::string OrdersFilter(const std::string& shop);
// The register an order's subject names; empty when it is not an order of
// `shop` for one register.
std::string RegisterOfOrder(const std::string& shop, const std::string& subject);
std::string OutcomeSubject(const std::string& shop);
// An outcome's message id: a second report of one key's outcome (after a
// lost acknowledgement) is then a duplicate for the server.
std::string OutcomeId(const std::string& shop, const std::string& key);
std::string ConsumerName(const std::string& shop);
std::string RegisterKey(const std::string& shop, const std::string& registerId);

// A message body as it goes on the wire. Records and orders hold what
// tills and the centre sent: bytes that are no UTF-8 go out replaced
// rather than a throw that would stop the relay or end the hub.
std::string WireText(const nlohmann::json& body);

} // namespace TavroFleet

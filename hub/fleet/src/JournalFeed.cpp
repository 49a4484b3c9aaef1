/*
 * Turns journal entries into the records that the relay publishes. RecordsAfter scans from a
 * sequence number and marks each entry settled or not, and RecordBody shapes its JSON;
 * JournalRelay::Step adds the shop and the sequence number before sending.
 */
#include "JournalFeed.h"

namespace TavroFleet {

nlohmann::json RecordBody(const TavroHub::JournalEntry& e)
{
    nlohmann::json request = nlohmann::json::parse(e.request, nullptr, false);
    // A request that is not valid JSON, an empty one included, travels as a plain string instead
    // of being lost.
    if (request.is_discarded()) request = e.request;
    nlohmann::json body = {{"key", e.key},
                           {"register", e.registerId},
                           {"serial", e.serial},
                           {"fiscal", e.fiscal},
                           {"operation", e.operation},
                           {"state", e.state},
                           {"status", e.httpStatus},
                           {"request", request},
                           {"answer", e.answer},
                           {"totals", e.totals},
                           {"z_number", e.zNumber},
                           {"created_ms", e.createdMs},
                           {"updated_ms", e.updatedMs}};
    if (e.answer.is_object()) {
        // Lifted to the top level only when the answer has one, so its absence stays visible.
        if (auto n = e.answer.find("receipt_number"); n != e.answer.end())
            body["receipt_number"] = *n;
    }
    return body;
}

std::vector<FleetRecord> JournalFeed::RecordsAfter(long long seq, int limit)
{
    std::vector<FleetRecord> records;
    TavroHub::JournalQuery query;
    query.afterSeq = seq;
    query.limit = limit;
    journal.Scan(query, [&](const TavroHub::JournalEntry& e) {
        FleetRecord r;
        r.seq = e.seq;
        r.registerId = e.registerId;
        // Unsettled entries are returned as well, not skipped: the relay has to see them to stop
        // there.
        r.settled = e.state != "pending" && e.state != "unknown";
        r.body = RecordBody(e);
        records.push_back(std::move(r));
        return true;
    });
    return records;
}

} // namespace TavroFleet

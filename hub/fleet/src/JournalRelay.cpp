/*
 * Moves a shop's journal to the centre behind one mark, the sequence number of the last record
 * known to be there. The mark lives in the journal and, once LoadMark has read it, in `relayed`;
 * both Resume and Step load it first. Resume sets it to what the stream holds, and Step publishes
 * from it onwards and advances it one acknowledged record at a time.
 */
#include "JournalRelay.h"

#include <algorithm>

#include "FleetNames.h"
#include "NatsError.h"

namespace TavroFleet {

bool JournalRelay::LoadMark(std::string& error)
{
    if (loaded) return true;
    long long mark = 0;
    // No mark yet: a journal that never had a relay starts from its first
    // record, and the mark written now holds retention back from here on.
    if (!hub.ReadRelayed(mark) && !hub.WriteRelayed(0)) {
        error = "the journal cannot keep the relay's mark";
        return false;
    }
    relayed = mark;
    // Set only after the mark was read or written, so a failed start is tried again at the next
    // call.
    loaded = true;
    return true;
}

bool JournalRelay::Resume(jsCtx* js, std::string& notice, std::string& error)
{
    if (!LoadMark(error)) return false;
    long long centre = 0;
    // Registers have subjects of their own but share the shop's sequence, so the highest of their
    // last ids is the centre's position: s1/40 for one and s1/42 for another give 42. If no
    // subject holds a record it is 0, and a mark above that goes back to the start.
    for (const std::string& registerId : hub.Registers()) {
        NatsMsg last;
        jsErrCode code = static_cast<jsErrCode>(0);
        const std::string subject = JournalSubject(shop, registerId);
        const natsStatus s =
            js_GetLastMsg(last.put(), js, kJournalStream, subject.c_str(), nullptr, &code);
        if (s == NATS_NOT_FOUND) continue;
        if (s != NATS_OK) {
            error = NatsError(("last record of " + subject).c_str(), s, code);
            // Giving up leaves the mark alone; a maximum over only some registers could be too
            // low.
            return false;
        }
        const char* id = nullptr;
        if (natsMsgHeader_Get(last.get(), "Nats-Msg-Id", &id) == NATS_OK && id)
            centre = std::max(centre, SeqOfRecordId(shop, id));
    }
    if (centre == relayed) return true;
    notice = centre < relayed
                 ? "the centre holds this shop's journal up to " + std::to_string(centre) + " of " +
                       std::to_string(relayed) + " acknowledged: sending the rest again"
                 : "the centre holds this shop's journal up to " + std::to_string(centre) +
                       ", past the mark " + std::to_string(relayed) + ": going on from there";
    // The journal is written before the copy in memory, so `relayed` never moves to a mark that
    // was not kept.
    if (!hub.WriteRelayed(centre)) {
        error = "the journal cannot keep the relay's mark";
        return false;
    }
    relayed = centre;
    return true;
}

bool JournalRelay::Step(jsCtx* js, int limit, int& sent, std::string& error)
{
    sent = 0;
    error.clear();
    if (!LoadMark(error)) return false;
    for (const FleetRecord& record : hub.RecordsAfter(relayed, limit)) {
        // A pending or unknown record holds back the ones after it: the
        // centre gets each shop's records in order.
        if (!record.settled) break;
        nlohmann::json body = record.body;
        body["shop"] = shop;
        body["seq"] = record.seq;
        body["register"] = record.registerId;
        const std::string text = WireText(body);
        const std::string subject = JournalSubject(shop, record.registerId);
        const std::string id = RecordId(shop, record.seq);
        jsPubOptions options;
        jsPubOptions_Init(&options);
        options.MsgId = id.c_str();
        options.ExpectStream = kJournalStream;
        JsPubAck ack;
        jsErrCode code = static_cast<jsErrCode>(0);
        const natsStatus s = js_Publish(ack.put(), js, subject.c_str(), text.data(),
                                        static_cast<int>(text.size()), &options, &code);
        if (s != NATS_OK) {
            error = NatsError(("record " + id).c_str(), s, code);
            break;
        }
        // Only after the server's acknowledgement: written earlier, a failed publish would be
        // passed over for good. If this write fails, the record is not counted in `sent` and the
        // next Step publishes it again under the same id.
        if (!hub.WriteRelayed(record.seq)) {
            error = "the journal cannot keep the relay's mark";
            break;
        }
        relayed = record.seq;
        ++sent;
    }
    // A distance in sequence numbers, refreshed even after a fault in the loop: last 50 and mark
    // 42 give 8. Resume can put the mark past the journal's last number, and the floor of 0 covers
    // that.
    waiting = std::max(0LL, hub.LastSeq() - relayed);
    return error.empty();
}

} // namespace TavroFleet

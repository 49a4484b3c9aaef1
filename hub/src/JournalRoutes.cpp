// GET /journal and GET /journal/export: the journal searched and paged by
// the hub's sequence numbers, and streamed whole for the books a page at a
// time, so that neither holds more than a page in memory.

#include <memory>
#include <vector>

#include "HubServer.h"
#include "JournalView.h"

namespace TavroHub {

namespace {

constexpr int kMaxPage = 1000;
constexpr int kExportPage = 500;

std::string Parameter(const PlainRequest& req, const char* name)
{
    const auto it = req.query.find(name);
    return it == req.query.end() ? std::string() : it->second;
}

bool QueryOf(const PlainRequest& req, PlainAnswer& res, JournalQuery& query)
{
    std::string error;
    auto get = [&req](const char* name) { return Parameter(req, name); };
    if (ReadJournalQuery(get, query, kMaxPage, error)) return true;
    SendError(res, 400, "bad_query", error);
    return false;
}

// One export in progress: where it has got to and what is left to send.
struct Export {
    JournalQuery query;
    bool csv = false;
    bool headerSent = false;
    bool finished = false;
};

} // namespace

json JournalState(Journal& journal)
{
    switch (journal.Fault()) {
        case JournalFault::none: return json{{"writable", true}};
        case JournalFault::full:
            return json{{"writable", false},
                        {"reason", "disk_full"},
                        {"message",
                         "the journal's disk is full: no receipt is taken until there is "
                         "space; the hub takes work again by itself"}};
        case JournalFault::damaged:
            return json{{"writable", false},
                        {"reason", "damaged"},
                        {"message", "the journal is damaged (" + journal.FaultText() +
                                        "): no receipt is taken; stop the hub and run tavro-hub "
                                        "--repair-journal"}};
        default:
            return json{
                {"writable", false}, {"reason", "failed"}, {"message", journal.FaultText()}};
    }
}

void AddJournalRoutes(HubRouter& router, HubContext& hub)
{
    router.Get("/journal", [&hub](const PlainRequest& req, PlainAnswer& res) {
        JournalQuery query;
        if (!QueryOf(req, res, query)) return;
        json records = json::array();
        long long last = 0;
        const bool read = hub.journal.Scan(query, [&](const JournalEntry& entry) {
            last = entry.seq;
            records.push_back(RecordJson(entry, {}));
            return true;
        });
        if (!read) {
            SendError(res, 500, "journal_failed", "the journal could not be read");
            return;
        }
        // Steps after the scan: the journal is not held for the page.
        for (json& record : records)
            record["steps"] = StepsJson(hub.journal.Steps(record["seq"].get<long long>()));
        json answer{{"records", records}};
        // The next page starts after the last record of this one; a short
        // page is the last.
        answer["next_after"] =
            static_cast<int>(records.size()) == query.limit ? json(last) : json(nullptr);
        SendJson(res, 200, answer);
    });

    router.Get("/journal/export", [&hub](const PlainRequest& req, PlainAnswer& res) {
        const std::string format = Parameter(req, "format");
        if (format != "csv" && format != "jsonl") {
            SendError(res, 400, "bad_query", "format: must be csv or jsonl");
            return;
        }
        auto state = std::make_shared<Export>();
        if (!QueryOf(req, res, state->query)) return;
        state->csv = format == "csv";
        state->query.limit = kExportPage;
        res.SetHeader("Content-Disposition",
                      std::string("attachment; filename=\"journal.") + format + "\"");
        res.contentType = state->csv ? "text/csv; charset=utf-8" : "application/x-ndjson";
        Journal& journal = hub.journal;
        res.stream = [state, &journal](std::string& chunk, bool& done) {
            if (state->finished) return done = true, true;
            if (state->csv && !state->headerSent) chunk = kJournalCsvHeader;
            state->headerSent = true;
            std::vector<JournalEntry> page;
            const bool read = journal.Scan(state->query, [&](const JournalEntry& entry) {
                page.push_back(entry);
                return true;
            });
            // A fault midway ends the stream short: the client sees no
            // final chunk and knows the export is incomplete.
            if (!read) return false;
            // The steps are read after the page: the journal is not held
            // while they are.
            for (const JournalEntry& entry : page) {
                chunk += state->csv
                             ? RecordCsv(entry)
                             : RecordJson(entry, journal.Steps(entry.seq))
                                       .dump(-1, ' ', false, json::error_handler_t::replace) +
                                   "\n";
            }
            if (!page.empty()) state->query.afterSeq = page.back().seq;
            if (page.size() < static_cast<std::size_t>(kExportPage)) state->finished = true;
            return true;
        };
    });
}

} // namespace TavroHub

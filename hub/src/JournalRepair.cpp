// tavro-hub --repair-journal: what can be read of a damaged journal goes
// into a new one; the damaged file is kept aside for whoever wants to look
// further.

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "DurableFiles.h"
#include "Journal.h"

namespace TavroHub {

namespace fs = std::filesystem;

namespace {

// Sequence numbers left unused after the last one a repair could read
// when the damaged file does not say how far it had counted: the lost
// records had numbers there, and none may be given twice.
constexpr long long kSeqGap = 1000000;
constexpr int kBatch = 500;

std::string Stamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

bool Move(const std::string& from, const std::string& to, std::string& error)
{
    std::error_code ec;
    fs::rename(fs::u8path(from), fs::u8path(to), ec);
    // The fresh journal is made under the old name next: the move must be
    // on disk first, or a power cut could leave neither.
    if (!ec && !SyncFolderOf(to)) ec = std::make_error_code(std::errc::io_error);
    if (ec) error = "cannot move " + from + " to " + to + ": " + ec.message();
    return !ec;
}

} // namespace

bool RepairJournal(const std::string& folder, std::vector<std::string>& said, std::string& error)
{
    const std::string db = JournalDatabase(folder);
    std::error_code ec;
    if (!fs::exists(fs::u8path(db), ec)) {
        error = fs::exists(fs::u8path(JournalMarker(folder)), ec)
                    ? db +
                          " is gone: there is nothing to rebuild it from. Put it back, or delete " +
                          JournalMarker(folder) + " to start with an empty journal"
                    : "there is no journal in " + folder;
        return false;
    }
    {
        JournalStore sound;
        std::string why;
        if (sound.Open(db, false, why) && sound.HasTables() && sound.Check(why)) {
            said.push_back(db + " is sound: nothing was changed");
            return true;
        }
    }

    const std::string aside = db + ".damaged-" + Stamp();
    if (!Move(db, aside, error)) return false;
    std::string wal = db + "-wal";
    if (fs::exists(fs::u8path(wal), ec) && !Move(wal, aside + "-wal", error)) return false;
    fs::remove(fs::u8path(db + "-shm"), ec);
    said.push_back("kept the damaged journal as " + aside);

    JournalStore fresh;
    if (!fresh.Open(db, true, error) || !fresh.Begin()) {
        error = "cannot create " + db + ": " + (error.empty() ? fresh.FaultText() : error);
        return false;
    }
    JournalStore damaged;
    std::string why;
    const bool readable = damaged.Open(aside, false, why) && damaged.HasTables();
    const long long counted = readable ? damaged.LastSeq() : 0;
    long long read = 0, lost = 0, last = 0;
    std::vector<std::string> unsettled;
    if (readable) {
        // Page by page in sequence order; past a stretch that cannot be
        // read, on in growing steps until the records read again.
        long long step = 1;
        for (;;) {
            JournalQuery query;
            query.afterSeq = last;
            query.limit = kBatch;
            bool any = false, imported = true;
            const bool ok = damaged.Scan(query, [&](const JournalRecord& found) {
                JournalRecord record = found;
                std::vector<JournalStep> steps = damaged.Steps(record.seq);
                if (record.state == "pending" || record.state == "unknown") {
                    if (record.state == "pending") steps.push_back({"unknown", 0, NowMs()});
                    record.state = "unknown";
                    unsettled.push_back(
                        (record.key.empty()
                             ? "record " + std::to_string(record.seq) + ", posted without a key,"
                             : record.key) +
                        " (register " + record.registerId + ")");
                }
                last = record.seq;
                any = true;
                ++read;
                imported = fresh.Import(record, steps);
                return imported;
            });
            if (!imported) {
                fresh.Rollback();
                error = "cannot write " + db + ": " + fresh.FaultText();
                return false;
            }
            if (ok && !any) break;
            if (ok) {
                step = 1;
                continue;
            }
            ++lost;
            last += step;
            step *= 2;
            if ((counted > 0 && last >= counted) || step > (1LL << 40)) break;
        }
    }
    const long long next = counted > 0 ? std::max(counted, last) + 1 : last + kSeqGap + 1;
    if (!fresh.ReserveSeq(next) || !fresh.Commit()) {
        fresh.Rollback();
        error = "cannot write " + db + ": " + fresh.FaultText();
        return false;
    }

    fresh.Checkpoint();
    said.push_back("rebuilt " + db + " with the " + std::to_string(read) +
                   " records that could be read");
    if (!readable)
        said.push_back("the damaged file could not be read as a journal at all (" + why + ")");
    if (!readable || lost > 0) {
        said.push_back(
            "records in " + std::to_string(readable ? lost : 1) +
            " unreadable stretches of the file are lost: a key among them posted again prints "
            "again");
    }
    if (counted == 0)
        said.push_back("the sequence numbers go on from " + std::to_string(next) +
                       ", past any the lost records may have had");
    if (unsettled.empty()) {
        said.push_back("no key was left unsettled");
    } else {
        said.push_back(std::to_string(unsettled.size()) +
                       " records are unsettled; the hub settles them from the register's "
                       "counters before it prints on that register again:");
        for (const std::string& key : unsettled) said.push_back("  " + key);
    }
    return true;
}

} // namespace TavroHub

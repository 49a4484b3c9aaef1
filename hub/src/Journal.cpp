/*
 * Puts one mutex and a small map of refused outcomes in front of the database, so that callers get
 * the newest known state of an operation even while the disk takes nothing. Open must succeed
 * first: it settles whether this is a first start, carries over an old journal, turns leftover
 * pending records into unknown and only then starts the two threads. After that an operation is
 * claimed or written as pending, run elsewhere, and written again with its outcome; an outcome the
 * disk refuses waits in the map, and later calls and the background thread retry it. Once damage
 * is noted, records are no longer written, though lookups still answer.
 */
#include "Journal.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "DurableFiles.h"

namespace TavroHub {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The LL keeps products in 64 bits: 30 days come to 2,592,000,000 ms, more than a 32-bit int
// holds.
constexpr long long kDayMs = 86400LL * 1000;
// The background wakes this often to write held outcomes, and deletes
// expired records every kPruneEvery wakes, a batch at a time.
constexpr auto kWake = std::chrono::seconds(2);
// 30 wakes of 2 seconds make a deleting pass about once a minute, the first one right at the
// start.
constexpr int kPruneEvery = 30;
constexpr int kPruneBatch = 500;

// Strings here are UTF-8 throughout; a path built straight from a narrow string would be read in
// the system code page on Windows and miss folders with other letters.
fs::path PathOf(const std::string& utf8)
{
    return fs::u8path(utf8);
}
std::string Utf8(const fs::path& path)
{
    return path.u8string();
}

// The folder without the separators a configuration may end it with.
std::string Trimmed(std::string folder)
{
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    // The size test leaves a lone "/" as it is, while "data//" becomes "data"; without it the root
    // would turn into an empty path.
    return folder;
}

// Null is stored as empty text, which FromRecord turns back into null. Bytes that are not valid
// UTF-8 are replaced, since the default handler would throw in the middle of a journal write.
std::string Dump(const json& value)
{
    return value.is_null() ? std::string()
                           : value.dump(-1, ' ', false, json::error_handler_t::replace);
}

JournalRecord ToRecord(const JournalEntry& e)
{
    JournalRecord r;
    r.seq = e.seq;
    r.key = e.key;
    r.registerId = e.registerId;
    r.serial = e.serial;
    r.fiscal = e.fiscal;
    r.operation = e.operation;
    r.request = e.request;
    r.state = e.state;
    r.counterBefore = e.counterBefore;
    r.answered = e.answered;
    r.httpStatus = e.httpStatus;
    r.answer = Dump(e.answer);
    // The number is copied out of the answer into a field of its own; FromRecord does not read it
    // back, because the answer still holds it. The contains test has to come first: operator[] on
    // a const object must not be given a missing key.
    if (e.answer.is_object() && e.answer.contains("receipt_number") &&
        e.answer["receipt_number"].is_string())
        r.receiptNumber = e.answer["receipt_number"].get<std::string>();
    r.totals = Dump(e.totals);
    r.zNumber = e.zNumber;
    r.createdMs = e.createdMs;
    r.updatedMs = e.updatedMs;
    return r;
}

// One line of the old journal.jsonl.
bool FromOldLine(const std::string& line, JournalEntry& e)
{
    // With exceptions off, a line cut short comes back as discarded and is counted by Migrate
    // instead of ending the start.
    json j = json::parse(line, nullptr, false);
    if (j.is_discarded()) return false;
    // at() throws on a missing field and get() on one of the wrong type, so either rejects the
    // whole line. The entry may be half filled by then; the caller must drop it when this returns
    // false.
    try {
        e.key = j.at("key").get<std::string>();
        e.registerId = j.at("register").get<std::string>();
        e.operation = j.at("operation").get<std::string>();
        e.request = j.at("request").get<std::string>();
        e.state = j.at("state").get<std::string>();
        e.counterBefore = j.at("counter_before").get<std::string>();
        e.answered = j.at("answered").get<bool>();
        e.httpStatus = j.at("http_status").get<int>();
        e.answer = j.at("answer");
        // The old format counted seconds: 1000 becomes 1,000,000 ms. A line without the field
        // gives 0, which Migrate takes as having no time.
        e.updatedMs = j.value("written", 0LL) * 1000;
        e.createdMs = e.updatedMs;
        // A record without a key is named by its sequence number, which an old line does not
        // carry, so an empty key cannot be brought over.
        return !e.key.empty();
    } catch (const json::exception&) {
        return false;
    }
}

bool WriteMarker(const std::string& folder, std::string& error)
{
    const fs::path marker = PathOf(JournalMarker(folder));
    std::error_code ec;
    // An existing marker is left untouched, so only the start that creates it pays for the syncs.
    if (fs::exists(marker, ec)) return true;
    std::ofstream out(marker, std::ios::binary);
    out << "tavro-hub keeps its journal in " << Trimmed(folder)
        << "; while this file exists, a missing journal there is an error, not a first start.\n";
    // Closed before the test below, since buffered text may fail to reach the file only at this
    // point.
    out.close();
    // A marker lost to a power cut would make the next start take a
    // journal gone with it for a first start.
    if (!out || !SyncFile(Utf8(marker)) || !SyncFolderOf(Utf8(marker))) {
        error = "journal: cannot write " + Utf8(marker);
        return false;
    }
    return true;
}

} // namespace

std::string JournalDatabase(const std::string& folder)
{
    return Utf8(PathOf(Trimmed(folder)) / "journal.db");
}

// Appended to the folder's name, not put inside it: "/data/hub/" gives "/data/hub.tavro-journal".
// Deleting the whole folder therefore leaves the marker to tell of it.
std::string JournalMarker(const std::string& folder)
{
    return Trimmed(folder) + ".tavro-journal";
}

JournalEntry Journal::FromRecord(const JournalRecord& r)
{
    JournalEntry e;
    e.seq = r.seq;
    e.key = r.key;
    e.registerId = r.registerId;
    e.serial = r.serial;
    e.fiscal = r.fiscal;
    e.operation = r.operation;
    e.request = r.request;
    e.state = r.state;
    e.counterBefore = r.counterBefore;
    e.answered = r.answered;
    e.httpStatus = r.httpStatus;
    // Text that does not parse ends up as null instead of throwing, so one bad answer does not
    // stop a lookup or a scan.
    if (!r.answer.empty()) e.answer = json::parse(r.answer, nullptr, false);
    if (e.answer.is_discarded()) e.answer = nullptr;
    e.zNumber = r.zNumber;
    if (!r.totals.empty()) e.totals = json::parse(r.totals, nullptr, false);
    if (e.totals.is_discarded()) e.totals = nullptr;
    e.createdMs = r.createdMs;
    e.updatedMs = r.updatedMs;
    return e;
}

// A key alone names its held outcome, so its number is dropped: key "a" with seq 17 gives {"a",
// 0}, and no key with seq 17 gives {"", 17}. Lookups by key, which know no number, then find the
// same slot.
Journal::HeldId Journal::HeldIdOf(const std::string& key, long long seq)
{
    return {key, key.empty() ? seq : 0};
}

Journal::~Journal()
{
    {
        // Set under the mutex the background waits with; otherwise the notification could fall
        // between its test of the flag and its sleep, and be lost.
        std::lock_guard<std::mutex> lock(wakeMutex);
        stopping = true;
    }
    wake.notify_all();
    // Both threads use the store and the mutex, so they must have ended before the members are
    // destroyed. This can last as long as the page check still needs.
    if (background.joinable()) background.join();
    if (checker.joinable()) checker.join();
}

bool Journal::Open(const std::string& folderText, int keep, std::string& error)
{
    keepDays = keep;
    const std::string folder = Trimmed(folderText);
    const fs::path dir = PathOf(folder);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        error = "journal: cannot create the folder " + folder;
        return false;
    }
    const std::string db = JournalDatabase(folder);
    dbPath = db;
    const fs::path old = dir / "journal.jsonl";
    // Must be asked before the store is opened, because opening may create the file and a journal
    // gone would then look like a first start.
    const bool existed = fs::exists(PathOf(db), ec);
    if (!existed && fs::exists(PathOf(JournalMarker(folder)), ec)) {
        error = "journal: " + db + " is gone, though this hub kept its journal there (" +
                JournalMarker(folder) +
                " says so): nothing is served, since every key would print again. Put the "
                "journal back, or delete " +
                JournalMarker(folder) + " to start with an empty journal";
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    std::string why;
    const bool opened = store.Open(db, !existed, why);
    // Damage to an existing file goes on to the message that names the repair; other failures are
    // reported with the store's own text.
    if (!opened && !(existed && store.Fault() == StoreFault::damaged)) {
        error = "journal: " + db + ": " + why;
        return false;
    }
    if (existed && !opened) {
        store.Close();
        error = "journal: " + db + " is damaged (" + why +
                "): nothing is served. Run tavro-hub --config FILE --repair-journal";
        return false;
    }
    // A creation that died before its first commit leaves a file without
    // tables: it never held a record.
    const bool fresh = !existed || !store.HasTables();
    if (fresh && existed && !store.Open(db, true, error)) {
        error = "journal: " + db + ": " + error;
        return false;
    }
    if (fresh && fs::exists(old, ec) && !Migrate(Utf8(old), error)) return false;
    // Written only once the database exists. The other way round, a crash in between would leave a
    // marker without a journal, and the next start would refuse to serve.
    if (!WriteMarker(folder, error)) return false;
    // Carried over in an earlier start that stopped before it could move
    // the old file aside.
    if (!fresh && fs::exists(old, ec)) {
        fs::rename(old, PathOf(Utf8(old) + ".migrated"), ec);
        if (!ec) SyncFolderOf(Utf8(old));
    }
    // Done before the threads start and before Open returns, so a pending record found here can
    // only be from an earlier run, not from an operation under way.
    if (store.PendingToUnknown(NowMs()) < 0) {
        error = store.Fault() == StoreFault::damaged
                    ? "journal: " + db + " is damaged (" + store.FaultText() +
                          "): nothing is served. Run tavro-hub --config FILE --repair-journal"
                    : "journal: " + store.FaultText();
        return false;
    }
    // Started last, so that no failed return leaves a thread running. The first pass waits for the
    // mutex, which Open holds until it returns.
    background = std::thread([this] { Background(); });
    if (existed) checker = std::thread([this, db] { CheckPages(db); });
    return true;
}

// Reads on its own connection without the mutex, so receipts go on meanwhile; the mutex is taken
// only to report what was found. The path is a copy because the thread outlives Open's locals.
void Journal::CheckPages(std::string path)
{
    JournalStore reader;
    std::string why;
    if (!reader.Open(path, false, why) || !reader.Check(why)) MarkDamaged(why);
}

// For a caller that does not hold the mutex. Code that already holds it must call Damaged
// directly, as std::mutex cannot be locked twice by one thread.
void Journal::MarkDamaged(const std::string& why)
{
    std::lock_guard<std::mutex> lock(mutex);
    Damaged(why);
}

void Journal::Damaged(const std::string& why)
{
    // The first finding stands and the alarm sounds once. A non-empty text is itself the flag,
    // which is why an empty reason is replaced below. The alarm runs with the mutex held, so it
    // must not call the journal.
    if (!damaged.empty()) return;
    damaged = why.empty() ? "a page cannot be read" : why;
    const std::string line = "tavro-hub: journal: " + dbPath + " is damaged (" + damaged +
                             "): no receipt or cash movement is taken. Stop the hub and run "
                             "tavro-hub --config FILE --repair-journal";
    if (alarm) {
        alarm(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

bool Journal::WaitForCheck(std::string& found)
{
    // Joined before the mutex is taken: the checker needs that mutex to report damage, and waiting
    // for it with the mutex held would deadlock. With no check started, or one already joined,
    // this goes straight to the result.
    if (checker.joinable()) checker.join();
    std::lock_guard<std::mutex> lock(mutex);
    found = damaged;
    return damaged.empty();
}

bool Journal::Migrate(const std::string& oldPath, std::string& error)
{
    std::ifstream in(PathOf(oldPath), std::ios::binary);
    long long carried = 0, unreadable = 0;
    // The whole carry-over is one transaction, so a crash midway leaves none of it and the old
    // file still in place.
    if (!store.Begin()) {
        error = "journal: " + store.FaultText();
        return false;
    }
    // Later records of a key replace earlier ones, each one a step. A line
    // cut short by a crash was never flushed: its operation had not begun.
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the "\r" of a Windows line ending, so a blank line may arrive as that
        // single character.
        if (line.empty() || line == "\r") continue;
        JournalEntry entry;
        if (!FromOldLine(line, entry)) {
            ++unreadable;
            continue;
        }
        // A record without its time was kept however old it was; it is
        // kept from now on as a new one.
        if (entry.updatedMs == 0) entry.createdMs = entry.updatedMs = NowMs();
        JournalRecord record = ToRecord(entry);
        if (!store.Import(record, {{entry.state, entry.httpStatus, entry.updatedMs}})) {
            store.Rollback();
            error = "journal: carrying over " + oldPath + ": " + store.FaultText();
            return false;
        }
        ++carried;
    }
    // With 30 days kept, the limit lies 2,592,000,000 ms before now. Expired records are deleted
    // only after all lines are in, since a later line may give a key a newer time.
    const long long oldest = NowMs() - keepDays * kDayMs;
    int deleted;
    long long expired = 0;
    while ((deleted = store.DeleteSettledBefore(oldest, kPruneBatch)) > 0) expired += deleted;
    if (deleted < 0 || !store.Commit()) {
        store.Rollback();
        error = "journal: carrying over " + oldPath + ": " + store.FaultText();
        return false;
    }
    store.Checkpoint();
    // Windows does not rename a file that is open here, so the stream is closed first. The rename
    // follows the commit; if it fails, the next start moves the file aside.
    in.close();
    std::error_code ec;
    fs::rename(PathOf(oldPath), PathOf(oldPath + ".migrated"), ec);
    if (!ec) SyncFolderOf(oldPath);
    notices.push_back("journal: carried over " + std::to_string(carried) + " records of " +
                      oldPath + " (" + std::to_string(expired) + " past journal_keep_days, " +
                      std::to_string(unreadable) + " unreadable lines left out); the old file is " +
                      oldPath + ".migrated");
    return true;
}

std::optional<JournalEntry> Journal::Find(const std::string& key)
{
    // Records without a key are nobody's to find by it.
    if (key.empty()) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex);
    // The held outcome comes first: the record on the disk may still say pending for the same key.
    auto it = held.find(HeldIdOf(key, 0));
    if (it != held.end()) return it->second;
    bool failed = false;
    if (auto record = store.Find(key, failed)) return FromRecord(*record);
    // Not found for want of a readable page: nothing may be done under the
    // key, or it would print again.
    if (failed) Damaged(store.FaultText());
    return std::nullopt;
}

std::vector<JournalEntry> Journal::Unsettled(const std::string& registerId)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Gets as many outcomes as possible onto the disk first. What the disk still refuses is laid
    // over its records below: one pending on the disk but held as closed is left out, one held as
    // unknown is returned in its held form.
    FlushHeld();
    std::vector<JournalEntry> found;
    bool failed = false;
    const std::vector<JournalRecord> records = store.Unsettled(registerId, failed);
    if (failed) Damaged(store.FaultText());
    for (const JournalRecord& record : records) {
        auto it = held.find(HeldIdOf(record.key, record.seq));
        if (it == held.end())
            found.push_back(FromRecord(record));
        else if (it->second.state == "unknown" || it->second.state == "pending")
            found.push_back(it->second);
    }
    return found;
}

bool Journal::Write(const JournalEntry& entry, long long* seq)
{
    JournalEntry written = entry;
    written.updatedMs = NowMs();
    if (!written.createdMs) written.createdMs = written.updatedMs;
    std::lock_guard<std::mutex> lock(mutex);
    // Only an outcome whose pending record is on the disk can be held: a
    // record without a key is named by the number that write gave it.
    const bool holdable = written.state != "pending" && (!written.key.empty() || written.seq != 0);
    // An outcome is kept in memory even now, so Find and Claim can answer a retry with it while
    // the hub runs.
    if (!damaged.empty()) {
        if (holdable) held[HeldIdOf(written.key, written.seq)] = written;
        return false;
    }
    // Older outcomes go first. Were one of this same record written later, it would overwrite the
    // newer state.
    FlushHeld();
    JournalRecord record = ToRecord(written);
    if (store.Write(record, {written.state, written.httpStatus, written.updatedMs})) {
        // The flush above may have failed where this write succeeded; a held older state left
        // behind would later replace the one just written.
        held.erase(HeldIdOf(written.key, written.seq));
        if (seq) *seq = record.seq;
        return true;
    }
    if (holdable) held[HeldIdOf(written.key, written.seq)] = written;
    return false;
}

// Unlike Write, a refusal holds nothing back for later: this is a pending record, and its
// operation must not start without it on the disk.
bool Journal::Rerun(const JournalEntry& entry, long long* seq)
{
    JournalEntry written = entry;
    written.updatedMs = NowMs();
    if (!written.createdMs) written.createdMs = written.updatedMs;
    std::lock_guard<std::mutex> lock(mutex);
    if (!damaged.empty()) return false;
    FlushHeld();
    JournalRecord record = ToRecord(written);
    if (!store.Renumber(record, {written.state, written.httpStatus, written.updatedMs}))
        return false;
    if (seq) *seq = record.seq;
    return true;
}

bool Journal::Claim(const JournalEntry& entry, std::optional<JournalEntry>& holder, long long* seq)
{
    holder.reset();
    JournalEntry written = entry;
    written.updatedMs = NowMs();
    if (!written.createdMs) written.createdMs = written.updatedMs;
    std::lock_guard<std::mutex> lock(mutex);
    // An outcome the disk has not taken yet is the key's newest word.
    auto it = held.find(HeldIdOf(written.key, 0));
    if (it != held.end()) {
        holder = it->second;
        return false;
    }
    if (!damaged.empty()) return false;
    FlushHeld();
    JournalRecord record = ToRecord(written);
    std::optional<JournalRecord> found;
    if (store.Claim(record, {written.state, written.httpStatus, written.updatedMs}, found)) {
        if (seq) *seq = record.seq;
        return true;
    }
    // Left empty when the store found no record, which tells the caller that the disk refused and
    // not that the key is taken.
    if (found) holder = FromRecord(*found);
    return false;
}

// Call with the mutex held. Stops at the first refusal and keeps that outcome and the rest for the
// next try; the order among them does not matter, as each belongs to a different record.
void Journal::FlushHeld()
{
    if (!damaged.empty()) return;
    for (auto it = held.begin(); it != held.end();) {
        JournalRecord record = ToRecord(it->second);
        if (!store.Write(record, {it->second.state, it->second.httpStatus, it->second.updatedMs}))
            return;
        it = held.erase(it);
    }
}

JournalFault Journal::Fault() const
{
    std::lock_guard<std::mutex> lock(mutex);
    // Asked before the store, which does not know of damage that the checker found on its own
    // connection.
    if (!damaged.empty()) return JournalFault::damaged;
    switch (store.Fault()) {
        case StoreFault::none: return JournalFault::none;
        case StoreFault::full: return JournalFault::full;
        default: return JournalFault::failed;
    }
}

std::string Journal::FaultText() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return damaged.empty() ? store.FaultText() : damaged;
}

bool Journal::Scan(const JournalQuery& query, const std::function<bool(const JournalEntry&)>& visit)
{
    std::lock_guard<std::mutex> lock(mutex);
    return store.Scan(query, [&](const JournalRecord& r) { return visit(FromRecord(r)); });
}

std::vector<JournalStep> Journal::Steps(long long seq)
{
    std::lock_guard<std::mutex> lock(mutex);
    return store.Steps(seq);
}

bool Journal::HoldKey(const std::string& key, bool held)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The parameter hides the map of the same name here; it only says whether the key is to be
    // held or let go.
    if (!damaged.empty()) return false;
    return store.HoldKey(key, held);
}

bool Journal::ReadMark(const std::string& name, long long& value)
{
    std::lock_guard<std::mutex> lock(mutex);
    return store.ReadMark(name, value);
}

bool Journal::WriteMark(const std::string& name, long long value)
{
    std::lock_guard<std::mutex> lock(mutex);
    return store.WriteMark(name, value);
}

long long Journal::LastSeq()
{
    std::lock_guard<std::mutex> lock(mutex);
    return store.LastSeq();
}

int Journal::Housekeep()
{
    const long long oldest = NowMs() - keepDays * kDayMs;
    int total = 0;
    for (;;) {
        int deleted;
        {
            // A batch at a time: a receipt's step waits at most one batch.
            std::lock_guard<std::mutex> lock(mutex);
            // The lock is dropped after each batch, so outcomes may have been refused and the
            // relay's mark moved since the last one; both are looked at anew.
            FlushHeld();
            long long relayed = INT64_MAX;
            store.ReadMark(kRelayedMark, relayed);
            deleted = store.DeleteSettledBefore(oldest, kPruneBatch, relayed);
        }
        // Zero means nothing is left to delete and a negative count a failure; either ends the
        // pass, and the next one tries again.
        if (deleted <= 0) break;
        total += deleted;
    }
    // Takes the mutex itself, so it has to stand outside the locked block.
    Recover();
    return total;
}

void Journal::Recover()
{
    std::lock_guard<std::mutex> lock(mutex);
    // With outcomes waiting, this is already a try at the disk; the probe below is for when there
    // is nothing to write.
    FlushHeld();
    // A full disk is otherwise seen again only by the next write: the
    // journal, and the status with it, would say full until a client
    // happened to try.
    if (held.empty() && damaged.empty() && store.Fault() != StoreFault::none &&
        store.Fault() != StoreFault::damaged)
        store.Probe(NowMs());
}

void Journal::Background()
{
    int wakes = 0;
    std::unique_lock<std::mutex> lock(wakeMutex);
    while (!stopping) {
        // Let go during the work, so that the destructor can set the flag at once and the thread
        // sees it when the pass ends.
        lock.unlock();
        if (wakes++ % kPruneEvery == 0)
            Housekeep();
        else
            Recover();
        lock.lock();
        // The predicate ends the wait at once when stopping is already set, and a spurious wake-up
        // does not count as a pass.
        wake.wait_for(lock, kWake, [this] { return stopping; });
    }
}

void Journal::SetPageLimit(long long pages)
{
    std::lock_guard<std::mutex> lock(mutex);
    store.SetPageLimit(pages);
}

} // namespace TavroHub

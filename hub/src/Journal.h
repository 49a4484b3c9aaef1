#pragma once
// The idempotency journal: one record per Idempotency-Key, kept in an
// SQLite database (JournalStore) that survives a crash or a power loss of
// the hub. A record is written to the disk before the first byte of its
// operation goes to the register, and again once the outcome is known; a
// key whose record says "pending" at start-up died with the hub in between
// and becomes "unknown" until the register's counters settle it.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "JournalStore.h"

namespace TavroHub {

struct JournalEntry {
    long long seq = 0; // the hub's sequence number of the record
    // Empty for an operation posted without an Idempotency-Key: the journal
    // keeps every receipt, and such a record is named by its seq.
    std::string key;
    std::string registerId;
    // The serial and fiscal numbers of the register the operation was
    // started on: only that register's counters may settle it.
    std::string serial;
    std::string fiscal;
    std::string operation; // "sale", "refund", "cash_in", "cash_out", "z_report", ...
    std::string request;   // the canonical request body, to spot reuse
    // pending, closed, cancelled, refused, unknown
    std::string state;
    // The register's counter for this operation before it began: a higher
    // one afterwards proves the operation was done.
    std::string counterBefore;
    // Whether the client was given `answer`; a receipt the register proved
    // not closed and nobody was told about may be printed on a retry.
    bool answered = false;
    int httpStatus = 0;
    nlohmann::json answer;
    // The document's sums by tax group and payment type (JournalTotals.h);
    // null for an operation without them.
    nlohmann::json totals;
    // The number of the Z report that closes the register's day this
    // operation fell in (the register's Z counter before it, plus one);
    // empty when the register did not say.
    std::string zNumber;
    long long createdMs = 0; // UTC milliseconds of the first and the last write
    long long updatedMs = 0;
};

// Why the journal cannot take a record now.
enum class JournalFault { none, full, damaged, failed };

class Journal {
public:
    Journal() = default;
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Opens the journal in `folder` (journal.db): one that is not a
    // database is refused, and so is one that existed and is gone. Its
    // pages are checked whole in the background, on a connection of their
    // own, so that the start does not grow with the journal; damage found
    // there, or by any read, stops the journal taking records. On
    // the first start a journal of the old format (journal.jsonl) is
    // carried over and kept aside. Records settled more than `keepDays`
    // ago are deleted in the background. False with `error`; `notice`
    // says what was done beyond opening (a migration).
    bool Open(const std::string& folder, int keepDays, std::string& error);
    const std::vector<std::string>& Notices() const { return notices; }

    std::optional<JournalEntry> Find(const std::string& key);
    // Records with state unknown or pending for one register.
    std::vector<JournalEntry> Unsettled(const std::string& registerId);
    // Claims entry.key for the whole hub, writing `entry` (a pending
    // record) in the same transaction, before anything is sent under the
    // key. When the key has a record already nothing is written: false
    // with `holder` that record. False without `holder`: the disk refused
    // (Fault says why) and nothing may be sent.
    // `seq`, when given, is the record's number once written.
    bool Claim(const JournalEntry& entry, std::optional<JournalEntry>& holder,
               long long* seq = nullptr);
    // Writes the record to the disk; false when the disk refused. A
    // pending record that failed must not go ahead; an outcome that failed
    // is held and written as soon as the disk takes it (until then the
    // record on the disk says pending, which a restart settles from the
    // register's counters). A record with a key is written by its key,
    // one without by entry.seq, which its first write gives in `seq`.
    bool Write(const JournalEntry& entry, long long* seq = nullptr);
    // The pending record of a key run again because its earlier attempt
    // was proven not done: written under a new, higher number
    // (JournalStore::Renumber). False when the disk refused; nothing may
    // be sent then.
    bool Rerun(const JournalEntry& entry, long long* seq = nullptr);
    JournalFault Fault() const;
    std::string FaultText() const;
    // Waits for the check of every page that Open started; false with what
    // it found when the journal is damaged.
    bool WaitForCheck(std::string& found);

    // Records in sequence order (query.afterSeq, query.limit); `visit`
    // false stops; it runs with the journal held, so it must not call it.
    // The steps of one record.
    bool Scan(const JournalQuery& query, const std::function<bool(const JournalEntry&)>& visit);
    std::vector<JournalStep> Steps(long long seq);

    // A key whose record retention keeps however old (JournalStore::HoldKey):
    // held before an order of the chain is printed, let go once the centre
    // has its acknowledgement. False when the disk refused.
    bool HoldKey(const std::string& key, bool held);
    // Named numbers in the journal's database (JournalStore::ReadMark).
    // Retention keeps every record after the mark kRelayedMark: a relay
    // that has not handed a record on yet still finds it.
    bool ReadMark(const std::string& name, long long& value);
    bool WriteMark(const std::string& name, long long value);
    // The last sequence number given (0 before the first record).
    long long LastSeq();

    // One pass of the retention and of Recover, as the background does
    // it. Returns the records deleted.
    int Housekeep();
    // Writes the held outcomes, and after a refused write tries the disk
    // again: the journal takes records by itself once there is space.
    void Recover();

    // For the tests: SQLite's size limit on the database in pages.
    void SetPageLimit(long long pages);

    // Where the journal says, once, that it found itself damaged: the
    // program's log (standard error until it is set). Set before Open.
    void SetAlarm(std::function<void(const std::string&)> say) { alarm = std::move(say); }

private:
    bool Migrate(const std::string& oldPath, std::string& error);
    void FlushHeld();
    void Background();
    void CheckPages(std::string path);
    void MarkDamaged(const std::string& why);
    void Damaged(const std::string& why); // with `mutex` held
    static JournalEntry FromRecord(const JournalRecord& record);

    mutable std::mutex mutex;
    JournalStore store;
    int keepDays = 30;
    // Outcomes the disk refused, by key (a record without one by its
    // seq), until it takes them.
    using HeldId = std::pair<std::string, long long>;
    static HeldId HeldIdOf(const std::string& key, long long seq);
    std::map<HeldId, JournalEntry> held;
    std::vector<std::string> notices;
    // Set once damage is found: the journal takes no record after it.
    std::string damaged;
    std::function<void(const std::string&)> alarm;
    std::string dbPath;
    std::thread checker;

    std::mutex wakeMutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread background;
};

// The last record a relay (the fleet's) has had acknowledged.
constexpr const char* kRelayedMark = "relayed";

// Paths of the journal in `folder`.
std::string JournalDatabase(const std::string& folder);
// The note beside the folder that the journal exists: its absence with
// no database is a first start, its presence a journal gone.
std::string JournalMarker(const std::string& folder);

// tavro-hub --repair-journal: keeps the damaged database aside, rebuilds
// what can be read of it, marks its unsettled keys unknown (the hub
// settles them from the register's counters) and says what it did, one
// line per fact. False with `error` when nothing could be repaired.
bool RepairJournal(const std::string& folder, std::vector<std::string>& said, std::string& error);

} // namespace TavroHub

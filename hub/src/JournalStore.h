#pragma once
// The journal's records in one SQLite database (WAL, synchronous=FULL):
// one row per operation, found by its key, and one row per step it went
// through. Every write is one transaction, so when Write returns true the
// step is on the disk, and a crash leaves either the step or nothing.
// Plain C++ over SQLite's C interface: the Windows hub and the native
// tests build the same file.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace TavroHub {

struct JournalRecord {
    // The hub's sequence number: given when the record is first written,
    // strictly increasing and never given again, even after a deletion.
    long long seq = 0;
    // Empty for an operation posted without an Idempotency-Key: journalled
    // all the same, found by its number only.
    std::string key;
    std::string registerId;
    std::string serial; // the register's serial and fiscal numbers, when known
    std::string fiscal;
    std::string operation; // sale, refund, cash_in, cash_out
    std::string request;   // the document as sent, canonical JSON
    std::string state;     // pending, closed, cancelled, refused, unknown
    std::string counterBefore;
    bool answered = false;
    int httpStatus = 0;
    std::string answer; // JSON text of the answer
    std::string receiptNumber;
    std::string zNumber;
    // JSON text: {"tax_groups": {...}, "payments": {...}} in the register's
    // smallest units; empty when the operation has none.
    std::string totals;
    long long createdMs = 0; // UTC milliseconds since 1970
    long long updatedMs = 0;
};

struct JournalStep {
    std::string state; // the record's state this step left it in
    int httpStatus = 0;
    long long atMs = 0;
};

struct JournalQuery {
    std::string registerId;
    std::string operation;
    std::string state;
    std::string keyPrefix;
    std::string text; // found in the document as sent
    std::string zNumber;
    long long fromMs = 0;
    long long toMs = 0; // exclusive; 0: no bound
    long long afterSeq = 0;
    int limit = 100;
};

enum class StoreFault { none, full, damaged, io };

class JournalStore {
public:
    JournalStore() = default;
    ~JournalStore();
    JournalStore(const JournalStore&) = delete;
    JournalStore& operator=(const JournalStore&) = delete;

    // Opens `path`, creating the file and its tables when `create`; with
    // `create` false a missing file is an error. False with `error`.
    bool Open(const std::string& path, bool create, std::string& error);
    void Close();
    bool IsOpen() const { return db != nullptr; }
    // Whether the file holds this journal's tables (a creation that died
    // before its first commit leaves an empty file).
    bool HasTables();
    // SQLite's own check of every page; false with what it found.
    bool Check(std::string& error);

    // Reads; `failed` says a read that could not be done (a damaged page)
    // from one that found nothing.
    std::optional<JournalRecord> Find(const std::string& key, bool& failed);
    std::vector<JournalRecord> Unsettled(const std::string& registerId, bool& failed);
    std::vector<JournalStep> Steps(long long seq);
    // Records in sequence order after query.afterSeq; `visit` false stops.
    bool Scan(const JournalQuery& query, const std::function<bool(const JournalRecord&)>& visit);

    // Writes `record` (by its key, or by its number when it has no key) and
    // appends `step`, in one transaction; gives record.seq when the record
    // is new. False with the fault.
    bool Write(JournalRecord& record, const JournalStep& step);
    // Claims record.key: writes `record` and its step in one transaction
    // only when no record has the key yet. False with the fault; `holder`
    // is then the record that has the key when there is one (nothing was
    // written).
    bool Claim(JournalRecord& record, const JournalStep& step,
               std::optional<JournalRecord>& holder);
    // Writes a new attempt of record.key, whose earlier one was proven not
    // done: the record moves to a new, higher number with its steps, and
    // `step` is appended, in one transaction. A reader that has handed
    // records on up to some number (the chain's relay) meets the key again
    // after it, instead of never seeing that the key was done after all.
    // Gives the new record.seq. False with the fault.
    bool Renumber(JournalRecord& record, const JournalStep& step);
    // Puts a record read elsewhere (migration, repair) with its steps as
    // they are, keeping its seq when it has one.
    bool Import(JournalRecord& record, const std::vector<JournalStep>& steps);
    // Marks every pending record unknown: the hub died between the pending
    // record and the outcome. Returns how many.
    int PendingToUnknown(long long nowMs);
    // Deletes at most `limit` settled records last written before
    // `beforeMs` and numbered at most `maxSeq`; returns how many (-1 on a
    // fault).
    int DeleteSettledBefore(long long beforeMs, int limit, long long maxSeq = INT64_MAX);
    // Keys retention must keep however old their record (an order of the
    // chain's centre not yet acknowledged to it, which comes back and must
    // be answered from its record, not printed again). held false lets go.
    bool HoldKey(const std::string& key, bool held);
    // Named numbers kept beside the records (how far a relay has handed
    // them on). ReadMark is false when the mark was never written.
    bool ReadMark(const std::string& name, long long& value);
    bool WriteMark(const std::string& name, long long value);
    // The next sequence number is at least `next`.
    bool ReserveSeq(long long next);
    long long LastSeq();
    long long Count();

    // Copies the write-ahead log into the file and empties it: after a
    // large transaction (a migration, a repair).
    bool Checkpoint();

    bool Begin();
    bool Commit();
    // Commit of a write the caller made: clears the fault on success.
    bool CommitWrite();
    void Rollback();

    // A small write that changes nothing a record says, to learn whether
    // the disk takes writes again after it refused one; clears the fault
    // when it does.
    bool Probe(long long nowMs);

    // SQLite's own size limit on the file, in pages: what a full disk
    // looks like to the journal, for the tests.
    void SetPageLimit(long long pages);

    StoreFault Fault() const { return fault; }
    const std::string& FaultText() const { return faultText; }

private:
    bool Exec(const char* sql);
    bool Failed(const char* what);
    bool CreateTables();
    // Makes the table of HoldKey when it is missing.
    bool HeldKeysTable();
    // Write's statements, inside a transaction the caller holds.
    bool WriteSteps(JournalRecord& record, const JournalStep& step);
    // The record's row, found by its key or (without one) by its number;
    // gives record.seq.
    bool PutRecord(JournalRecord& record, const char* what);
    bool AddStep(long long seq, const JournalStep& step, const char* what);

    sqlite3* db = nullptr;
    bool heldKeysTable = false; // made on this connection already
    StoreFault fault = StoreFault::none;
    std::string faultText;
};

// UTC milliseconds since 1970, now.
long long NowMs();

} // namespace TavroHub

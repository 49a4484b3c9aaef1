#include "JournalStore.h"

#include <algorithm>
#include <chrono>

#include <sqlite3.h>

namespace TavroHub {

namespace {

const char* const kColumns =
    "seq, key, register, serial, fiscal, operation, request, state, counter_before, answered, "
    "http_status, answer, receipt_number, z_number, totals, created_ms, updated_ms";

// One prepared statement; finalized however the caller leaves.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return stmt != nullptr; }
    void Bind(int i, const std::string& text)
    {
        sqlite3_bind_text(stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void Bind(int i, long long value) { sqlite3_bind_int64(stmt, i, value); }
    void BindNull(int i) { sqlite3_bind_null(stmt, i); }
    int Step() { return stmt ? sqlite3_step(stmt) : SQLITE_ERROR; }
    std::string Text(int i) const
    {
        const unsigned char* text = sqlite3_column_text(stmt, i);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)))
                    : std::string();
    }
    long long Int(int i) const { return sqlite3_column_int64(stmt, i); }
    bool Null(int i) const { return sqlite3_column_type(stmt, i) == SQLITE_NULL; }

private:
    sqlite3_stmt* stmt = nullptr;
};

JournalRecord ReadRecord(const Statement& s)
{
    JournalRecord r;
    r.seq = s.Int(0);
    r.key = s.Text(1);
    r.registerId = s.Text(2);
    r.serial = s.Text(3);
    r.fiscal = s.Text(4);
    r.operation = s.Text(5);
    r.request = s.Text(6);
    r.state = s.Text(7);
    r.counterBefore = s.Text(8);
    r.answered = s.Int(9) != 0;
    r.httpStatus = static_cast<int>(s.Int(10));
    r.answer = s.Text(11);
    r.receiptNumber = s.Text(12);
    r.zNumber = s.Text(13);
    r.totals = s.Text(14);
    r.createdMs = s.Int(15);
    r.updatedMs = s.Int(16);
    return r;
}

// Binds the record's columns after seq and key as ?3..?17 in kColumns'
// order (?1 seq, ?2 key).
void BindRecord(Statement& s, const JournalRecord& r)
{
    // A record without a key holds NULL there: NULLs never collide in the
    // key's uniqueness, as two empty texts would.
    if (r.key.empty())
        s.BindNull(2);
    else
        s.Bind(2, r.key);
    s.Bind(3, r.registerId);
    s.Bind(4, r.serial);
    s.Bind(5, r.fiscal);
    s.Bind(6, r.operation);
    s.Bind(7, r.request);
    s.Bind(8, r.state);
    s.Bind(9, r.counterBefore);
    s.Bind(10, r.answered ? 1LL : 0LL);
    s.Bind(11, static_cast<long long>(r.httpStatus));
    s.Bind(12, r.answer);
    s.Bind(13, r.receiptNumber);
    s.Bind(14, r.zNumber);
    s.Bind(15, r.totals);
    s.Bind(16, r.createdMs);
    s.Bind(17, r.updatedMs);
}

// A record with a key is found by its key; one without by its number, and
// never in place of a record that has a key.
std::string UpsertSql(bool byKey)
{
    return std::string(
               "INSERT INTO records (seq, key, register, serial, fiscal, operation, request, "
               "state, counter_before, answered, http_status, answer, receipt_number, z_number, "
               "totals, created_ms, updated_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
               "?11, ?12, ?13, ?14, ?15, ?16, ?17) ON CONFLICT(") +
           (byKey ? "key" : "seq") +
           ") DO UPDATE SET register = ?3, serial = ?4, fiscal = ?5, operation = ?6, request = "
           "?7, state = ?8, counter_before = ?9, answered = ?10, http_status = ?11, answer = ?12, "
           "receipt_number = ?13, z_number = ?14, totals = ?15, updated_ms = ?17" +
           (byKey ? "" : " WHERE records.key IS NULL");
}

} // namespace

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

JournalStore::~JournalStore()
{
    Close();
}

void JournalStore::Close()
{
    if (db) sqlite3_close_v2(db);
    db = nullptr;
    heldKeysTable = false;
}

bool JournalStore::Failed(const char* what)
{
    const int code = db ? sqlite3_extended_errcode(db) & 0xff : SQLITE_ERROR;
    if (code == SQLITE_FULL)
        fault = StoreFault::full;
    else if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        fault = StoreFault::damaged;
    else
        fault = StoreFault::io;
    faultText = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database");
    return false;
}

bool JournalStore::Exec(const char* sql)
{
    if (!db) return Failed(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    return rc == SQLITE_OK || Failed(sql);
}

bool JournalStore::Open(const std::string& path, bool create, std::string& error)
{
    Close();
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "cannot open";
        Close();
        return false;
    }
    sqlite3_extended_result_codes(db, 1);
    // A busy writer of the same file (the repair beside a running hub) is
    // waited for a while rather than failing the step at once.
    sqlite3_busy_timeout(db, 5000);
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=FULL") ||
        // A write-ahead log past this is cut back at its next checkpoint:
        // a start after a crash reads the whole log, and its time must not
        // grow with the journal.
        !Exec("PRAGMA journal_size_limit=4194304") || !Exec("PRAGMA foreign_keys=ON") ||
        (create && !CreateTables())) {
        error = faultText;
        Close();
        return false;
    }
    return true;
}

bool JournalStore::CreateTables()
{
    // AUTOINCREMENT: a deleted record's number is never given again.
    return Exec("CREATE TABLE IF NOT EXISTS records ("
                " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                " key TEXT UNIQUE, register TEXT NOT NULL, serial TEXT, fiscal TEXT,"
                " operation TEXT NOT NULL, request TEXT NOT NULL, state TEXT NOT NULL,"
                " counter_before TEXT, answered INTEGER NOT NULL, http_status INTEGER NOT NULL,"
                " answer TEXT, receipt_number TEXT, z_number TEXT, totals TEXT,"
                " created_ms INTEGER NOT NULL, updated_ms INTEGER NOT NULL);"
                "CREATE TABLE IF NOT EXISTS steps ("
                " record INTEGER NOT NULL REFERENCES records(seq) ON DELETE CASCADE,"
                " state TEXT NOT NULL, http_status INTEGER NOT NULL, at_ms INTEGER NOT NULL);"
                "CREATE INDEX IF NOT EXISTS steps_of ON steps(record);"
                "CREATE INDEX IF NOT EXISTS unsettled ON records(state, register)"
                " WHERE state IN ('pending', 'unknown');"
                "CREATE INDEX IF NOT EXISTS written ON records(updated_ms);"
                "CREATE INDEX IF NOT EXISTS created ON records(created_ms);"
                "CREATE INDEX IF NOT EXISTS by_register ON records(register, seq);"
                "CREATE INDEX IF NOT EXISTS by_day ON records(register, z_number, seq);");
}

bool JournalStore::HasTables()
{
    Statement s(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'records'");
    return s.Step() == SQLITE_ROW && s.Int(0) == 1;
}

bool JournalStore::Check(std::string& error)
{
    Statement s(db, "PRAGMA quick_check");
    if (!s.Ok()) {
        Failed("integrity check");
        error = faultText;
        return false;
    }
    std::string found;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        const std::string line = s.Text(0);
        if (line == "ok") return true;
        if (found.size() < 400) found += (found.empty() ? "" : "; ") + line;
    }
    if (rc != SQLITE_DONE) {
        Failed("integrity check");
        error = faultText;
    } else {
        fault = StoreFault::damaged;
        error = "integrity check: " + found;
    }
    return false;
}

std::optional<JournalRecord> JournalStore::Find(const std::string& key, bool& failed)
{
    Statement s(db, std::string("SELECT ") + kColumns + " FROM records WHERE key = ?1");
    s.Bind(1, key);
    const int rc = s.Step();
    failed = rc != SQLITE_ROW && rc != SQLITE_DONE && !Failed("find");
    if (rc != SQLITE_ROW) return std::nullopt;
    return ReadRecord(s);
}

std::vector<JournalRecord> JournalStore::Unsettled(const std::string& registerId, bool& failed)
{
    std::vector<JournalRecord> found;
    Statement s(db, std::string("SELECT ") + kColumns +
                        " FROM records WHERE register = ?1 AND state IN ('pending', 'unknown')"
                        " ORDER BY seq");
    s.Bind(1, registerId);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) found.push_back(ReadRecord(s));
    failed = rc != SQLITE_DONE && !Failed("unsettled");
    return found;
}

std::vector<JournalStep> JournalStore::Steps(long long seq)
{
    std::vector<JournalStep> steps;
    Statement s(db, "SELECT state, http_status, at_ms FROM steps WHERE record = ?1 ORDER BY rowid");
    s.Bind(1, seq);
    while (s.Step() == SQLITE_ROW)
        steps.push_back({s.Text(0), static_cast<int>(s.Int(1)), s.Int(2)});
    return steps;
}

bool JournalStore::Scan(const JournalQuery& q,
                        const std::function<bool(const JournalRecord&)>& visit)
{
    std::string sql = std::string("SELECT ") + kColumns + " FROM records WHERE seq > ?1";
    if (!q.registerId.empty()) sql += " AND register = ?2";
    if (!q.operation.empty()) sql += " AND operation = ?3";
    if (!q.state.empty()) sql += " AND state = ?4";
    if (!q.keyPrefix.empty()) sql += " AND substr(key, 1, length(?5)) = ?5";
    if (!q.text.empty()) sql += " AND instr(request, ?6) > 0";
    if (!q.zNumber.empty()) sql += " AND z_number = ?10";
    // "+": not by the index on created_ms, which would sort every page
    // anew; the range of sequence numbers below already starts at the day.
    if (q.fromMs) sql += " AND +created_ms >= ?7";
    if (q.toMs) sql += " AND +created_ms < ?8";
    sql += " ORDER BY seq LIMIT ?9";
    // A time range starts no earlier than the first record created in it:
    // found by the index on created_ms, so that a day's page does not walk
    // the records of every day before it.
    long long after = q.afterSeq;
    if (q.fromMs) {
        // INDEXED BY: left to itself SQLite takes min(seq) by walking the
        // records in sequence order from the first.
        Statement first(db,
                        "SELECT min(seq) FROM records INDEXED BY created WHERE created_ms >= ?1");
        first.Bind(1, q.fromMs);
        if (first.Step() != SQLITE_ROW) return Failed("scan");
        if (first.Null(0)) return true;
        after = std::max(after, first.Int(0) - 1);
    }
    Statement s(db, sql);
    if (!s.Ok()) return Failed("scan");
    s.Bind(1, after);
    s.Bind(2, q.registerId);
    s.Bind(3, q.operation);
    s.Bind(4, q.state);
    s.Bind(5, q.keyPrefix);
    s.Bind(6, q.text);
    s.Bind(7, q.fromMs);
    s.Bind(8, q.toMs);
    s.Bind(9, static_cast<long long>(q.limit));
    s.Bind(10, q.zNumber);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        if (!visit(ReadRecord(s))) return true;
    }
    return rc == SQLITE_DONE || Failed("scan");
}

bool JournalStore::Begin()
{
    return Exec("BEGIN IMMEDIATE");
}

bool JournalStore::Commit()
{
    if (Exec("COMMIT")) return true;
    Rollback();
    return false;
}

bool JournalStore::CommitWrite()
{
    if (!Commit()) return false;
    // The disk took a write: whatever fault an earlier one met is over.
    fault = StoreFault::none;
    faultText.clear();
    return true;
}

void JournalStore::Rollback()
{
    if (db && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool JournalStore::PutRecord(JournalRecord& record, const char* what)
{
    const bool keyed = !record.key.empty();
    {
        Statement s(db, UpsertSql(keyed));
        if (record.seq) s.Bind(1, record.seq);
        BindRecord(s, record);
        if (s.Step() != SQLITE_DONE) return Failed(what);
        // Nothing changed: a record without a key named the number of one
        // that has a key, which it must not overwrite.
        if (sqlite3_changes(db) != 1) {
            fault = StoreFault::io;
            faultText = std::string(what) + ": record " + std::to_string(record.seq) +
                        " belongs to another key";
            return false;
        }
    }
    if (!keyed) {
        if (!record.seq) record.seq = sqlite3_last_insert_rowid(db);
        return true;
    }
    Statement s(db, "SELECT seq FROM records WHERE key = ?1");
    s.Bind(1, record.key);
    if (s.Step() != SQLITE_ROW) return Failed(what);
    record.seq = s.Int(0);
    return true;
}

bool JournalStore::AddStep(long long seq, const JournalStep& step, const char* what)
{
    Statement s(db,
                "INSERT INTO steps (record, state, http_status, at_ms) VALUES (?1, ?2, ?3, ?4)");
    s.Bind(1, seq);
    s.Bind(2, step.state);
    s.Bind(3, static_cast<long long>(step.httpStatus));
    s.Bind(4, step.atMs);
    return s.Step() == SQLITE_DONE || Failed(what);
}

bool JournalStore::WriteSteps(JournalRecord& record, const JournalStep& step)
{
    return PutRecord(record, "write") && AddStep(record.seq, step, "write");
}

bool JournalStore::Write(JournalRecord& record, const JournalStep& step)
{
    if (!Begin()) return false;
    if (!WriteSteps(record, step)) {
        Rollback();
        return false;
    }
    return CommitWrite();
}

bool JournalStore::Claim(JournalRecord& record, const JournalStep& step,
                         std::optional<JournalRecord>& holder)
{
    holder.reset();
    // BEGIN IMMEDIATE takes the database's write lock first: no other
    // connection can claim the key between the look and the insert.
    if (!Begin()) return false;
    {
        const std::string sql = std::string("SELECT ") + kColumns + " FROM records WHERE key = ?1";
        Statement s(db, sql);
        s.Bind(1, record.key);
        const int rc = s.Step();
        if (rc == SQLITE_ROW) holder = ReadRecord(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            Failed("claim");
            Rollback();
            return false;
        }
    }
    if (holder) {
        Rollback();
        return false;
    }
    if (!WriteSteps(record, step)) {
        Rollback();
        return false;
    }
    return CommitWrite();
}

bool JournalStore::Renumber(JournalRecord& record, const JournalStep& step)
{
    if (record.key.empty()) return Write(record, step);
    if (!Begin()) return false;
    // `what` names a failed statement; PutRecord and AddStep name their own.
    const auto fail = [this](const char* what = nullptr) {
        if (what) Failed(what);
        Rollback();
        return false;
    };
    long long old = 0;
    {
        Statement s(db, "SELECT seq FROM records WHERE key = ?1");
        s.Bind(1, record.key);
        const int rc = s.Step();
        if (rc == SQLITE_ROW) old = s.Int(0);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail("renumber");
    }
    if (old) {
        // The key is let go first, so that the new row can take it: the old
        // row goes within the same transaction.
        Statement s(db, "UPDATE records SET key = NULL WHERE seq = ?1");
        s.Bind(1, old);
        if (s.Step() != SQLITE_DONE) return fail("renumber");
    }
    record.seq = 0;
    if (!PutRecord(record, "renumber")) return fail();
    if (old) {
        Statement moved(db, "UPDATE steps SET record = ?1 WHERE record = ?2");
        moved.Bind(1, record.seq);
        moved.Bind(2, old);
        if (moved.Step() != SQLITE_DONE) return fail("renumber");
        Statement gone(db, "DELETE FROM records WHERE seq = ?1");
        gone.Bind(1, old);
        if (gone.Step() != SQLITE_DONE) return fail("renumber");
    }
    if (!AddStep(record.seq, step, "renumber")) return fail();
    return CommitWrite();
}

bool JournalStore::Import(JournalRecord& record, const std::vector<JournalStep>& steps)
{
    if (!PutRecord(record, "import")) return false;
    for (const JournalStep& step : steps)
        if (!AddStep(record.seq, step, "import")) return false;
    return true;
}

int JournalStore::PendingToUnknown(long long nowMs)
{
    if (!Begin()) return -1;
    // The terms of the partial index's own condition, so that the start
    // reads that index and not every record.
    Statement steps(db, "INSERT INTO steps (record, state, http_status, at_ms)"
                        " SELECT seq, 'unknown', 0, ?1 FROM records"
                        " WHERE state IN ('pending', 'unknown') AND state = 'pending'");
    steps.Bind(1, nowMs);
    Statement mark(db, "UPDATE records SET state = 'unknown', updated_ms = ?1"
                       " WHERE state IN ('pending', 'unknown') AND state = 'pending'");
    mark.Bind(1, nowMs);
    if (steps.Step() != SQLITE_DONE || mark.Step() != SQLITE_DONE) {
        Failed("restart");
        Rollback();
        return -1;
    }
    const int changed = sqlite3_changes(db);
    return Commit() ? changed : -1;
}

// Made when first needed, like the marks: a journal made before it has none.
constexpr const char* kHeldKeysTable =
    "CREATE TABLE IF NOT EXISTS held_keys (key TEXT PRIMARY KEY NOT NULL)";

bool JournalStore::HeldKeysTable()
{
    // Once per connection: retention asks before every batch.
    if (!heldKeysTable) heldKeysTable = Exec(kHeldKeysTable);
    return heldKeysTable;
}

bool JournalStore::HoldKey(const std::string& key, bool held)
{
    if (!HeldKeysTable()) return false;
    Statement s(db, held ? "INSERT OR IGNORE INTO held_keys (key) VALUES (?1)"
                         : "DELETE FROM held_keys WHERE key = ?1");
    s.Bind(1, key);
    return s.Step() == SQLITE_DONE || Failed("held key");
}

int JournalStore::DeleteSettledBefore(long long beforeMs, int limit, long long maxSeq)
{
    if (!HeldKeysTable()) return -1;
    // By the index on updated_ms, a batch at a time, so that a step of a
    // receipt never waits long behind the deletion.
    Statement s(db,
                "DELETE FROM records WHERE seq IN (SELECT seq FROM records WHERE updated_ms < ?1"
                " AND state NOT IN ('pending', 'unknown') AND seq <= ?3"
                " AND (key IS NULL OR key NOT IN (SELECT key FROM held_keys))"
                " ORDER BY updated_ms LIMIT ?2)");
    s.Bind(1, beforeMs);
    s.Bind(2, static_cast<long long>(limit));
    s.Bind(3, maxSeq);
    if (s.Step() != SQLITE_DONE) {
        Failed("retention");
        return -1;
    }
    return sqlite3_changes(db);
}

bool JournalStore::ReadMark(const std::string& name, long long& value)
{
    // A journal made before marks existed has no table for them: no mark.
    Statement s(db, "SELECT value FROM marks WHERE name = ?1");
    if (!s.Ok()) return false;
    s.Bind(1, name);
    if (s.Step() != SQLITE_ROW) return false;
    value = s.Int(0);
    return true;
}

bool JournalStore::WriteMark(const std::string& name, long long value)
{
    if (!Exec("CREATE TABLE IF NOT EXISTS marks (name TEXT PRIMARY KEY, value INTEGER NOT NULL)"))
        return false;
    Statement s(db, "INSERT INTO marks (name, value) VALUES (?1, ?2)"
                    " ON CONFLICT(name) DO UPDATE SET value = excluded.value");
    s.Bind(1, name);
    s.Bind(2, value);
    return s.Step() == SQLITE_DONE || Failed("mark");
}

bool JournalStore::ReserveSeq(long long next)
{
    // sqlite_sequence holds the last number given; it has a row for the
    // table only once a record was inserted.
    Statement s(db, "SELECT count(*) FROM sqlite_sequence WHERE name = 'records'");
    if (s.Step() != SQLITE_ROW) return Failed("sequence");
    const bool present = s.Int(0) > 0;
    Statement set(db, present
                          ? "UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = 'records'"
                          : "INSERT INTO sqlite_sequence (name, seq) VALUES ('records', ?1)");
    set.Bind(1, next - 1);
    return set.Step() == SQLITE_DONE || Failed("sequence");
}

long long JournalStore::LastSeq()
{
    Statement s(db, "SELECT seq FROM sqlite_sequence WHERE name = 'records'");
    return s.Step() == SQLITE_ROW ? s.Int(0) : 0;
}

long long JournalStore::Count()
{
    Statement s(db, "SELECT count(*) FROM records");
    return s.Step() == SQLITE_ROW ? s.Int(0) : -1;
}

bool JournalStore::Checkpoint()
{
    return Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

bool JournalStore::Probe(long long nowMs)
{
    // A row that changes each time: SQLite writes no page for a value it
    // already holds, and such a write would prove nothing.
    if (!Begin()) return false;
    Statement table(db, "CREATE TABLE IF NOT EXISTS space_probe (id INTEGER PRIMARY KEY, at_ms "
                        "INTEGER NOT NULL)");
    if (table.Step() != SQLITE_DONE) {
        Failed("space probe");
        Rollback();
        return false;
    }
    Statement s(db, "INSERT OR REPLACE INTO space_probe (id, at_ms) VALUES (1, ?1)");
    s.Bind(1, nowMs);
    if (s.Step() != SQLITE_DONE) {
        Failed("space probe");
        Rollback();
        return false;
    }
    return CommitWrite();
}

void JournalStore::SetPageLimit(long long pages)
{
    const std::string sql = "PRAGMA max_page_count=" + std::to_string(pages);
    Exec(sql.c_str());
}

} // namespace TavroHub

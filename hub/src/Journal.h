#pragma once
// The idempotency journal: one record per Idempotency-Key, kept in a file
// that survives a crash or a power loss of the hub. A record is written
// and flushed to the disk before the first byte of its operation goes to
// the register, and again once the outcome is known; a key whose record
// says "pending" at start-up died with the hub in between and becomes
// "unknown" until the register's counters settle it.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include <nlohmann/json.hpp>

#include "UniqueWin32.h"

namespace TavroHub {

struct JournalEntry {
    std::string key;
    std::string registerId;
    std::string operation; // "receipt", "cash_in", "cash_out"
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
    // When the record was last written, in seconds since 1970 (UTC).
    long long written = 0;
};

class Journal {
public:
    Journal() = default;
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Creates the folder when needed, reads the records and writes them
    // again compacted (write, flush, rename), without the settled records
    // older than `keepDays`: a key is remembered that long. False with
    // `error` on a fault.
    bool Open(const std::string& folder, int keepDays, std::string& error);

    std::optional<JournalEntry> Find(const std::string& key);
    // Records with state unknown or pending for one register.
    std::vector<JournalEntry> Unsettled(const std::string& registerId);
    // Appends the record and flushes it to the disk; false when the disk
    // refused, in which case the operation must not go ahead.
    bool Write(const JournalEntry& entry);

private:
    bool Append(const std::string& line);

    std::mutex mutex;
    std::map<std::string, JournalEntry> entries;
    // Keys of the records still unknown or pending: asked before every
    // request to a register, so not a walk through every record.
    std::map<std::string, std::string> unsettled; // key -> register
    void Track(const JournalEntry& entry);
    UniqueHandle file; // journal.jsonl, open for appending from Open on
};

} // namespace TavroHub

#pragma once
// The journal as the routes show it: a record as JSON, as a CSV row, and
// the query of GET /journal read from its parameters. Plain C++, so the
// native tests check it without a server.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "Journal.h"

namespace TavroHub {

// UTC milliseconds as "2027-01-04T21:30:00.123Z".
std::string UtcText(long long ms);
// "2027-01-04" (that day's midnight) or "2027-01-04T21:30:00Z" (seconds,
// optionally with ".mmm") in UTC; false when it is neither.
bool ParseUtc(const std::string& text, long long& ms);

// Fills `query` from the named parameters (`get` gives "" for one that is
// absent). False with `error` ("limit: must be 1..1000").
bool ReadJournalQuery(const std::function<std::string(const char*)>& get, JournalQuery& query,
                      int maxLimit, std::string& error);

nlohmann::json RecordJson(const JournalEntry& entry, const std::vector<JournalStep>& steps);
nlohmann::json StepsJson(const std::vector<JournalStep>& steps);

extern const char* const kJournalCsvHeader;
std::string RecordCsv(const JournalEntry& entry);

} // namespace TavroHub

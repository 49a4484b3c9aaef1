/*
 * Turns journal entries into JSON and CSV, and request parameters into the JournalQuery that
 * selects records. Times go through one pair of functions: ParseUtc reads UTC text into
 * milliseconds and checks itself by formatting the result with UtcText, which also writes the
 * times in both outputs. ReadJournalQuery stops at the first bad parameter and puts the reason in
 * error. RecordJson and RecordCsv both take the body out of the stored request and fall back to
 * the stored text when it cannot be parsed.
 */
#include "JournalView.h"

#include <cstdio>

namespace TavroHub {

using nlohmann::json;

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // The year is counted from March, so the leap day comes last and one formula fits the month
    // lengths; January and February belong to the year before. 1970-01-01 becomes year 1969 with
    // doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Reads exactly n decimal digits; signs and spaces are refused, unlike with std::stoi. When the
// text is too short, value is left as it was; after a non-digit it holds the digits read so far.
bool Digits(const std::string& text, std::size_t at, std::size_t n, int& value)
{
    if (at + n > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b".
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

} // namespace

std::string UtcText(long long ms)
{
    // Rounds down before 1970, where plain division would round towards zero, so rest stays within
    // 0..86399999: -1 ms is day -1 with rest 86399999, that is 1969-12-31T23:59:59.999Z.
    long long days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    long long rest = ms - days * 86400000;
    // civil_from_days
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of a
    // 400-year era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", y, m, d,
                  rest / 3600000, rest / 60000 % 60, rest / 1000 % 60, rest % 1000);
    return text;
}

bool ParseUtc(const std::string& text, long long& ms)
{
    int y, mo, d, h = 0, mi = 0, s = 0, milli = 0;
    if (!Digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, mo) ||
        text[7] != '-' || !Digits(text, 8, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31)
        return false;
    if (text.size() > 10) {
        std::size_t at = 19;
        if (text.size() < 20 || text[10] != 'T' || !Digits(text, 11, 2, h) || text[13] != ':' ||
            !Digits(text, 14, 2, mi) || text[16] != ':' || !Digits(text, 17, 2, s) || h > 23 ||
            mi > 59 || s > 59)
            return false;
        if (text[at] == '.') {
            if (!Digits(text, at + 1, 3, milli)) return false;
            at += 4;
        }
        // The length is tested first, so text[at] is read only when exactly one character is left
        // for the Z.
        if (at + 1 != text.size() || text[at] != 'Z') return false;
    }
    ms = ((DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 24 + h) * 60 +
          mi) *
             60000LL +
         s * 1000LL + milli;
    // Days past the month's end run on, so 2027-02-30 formats as 2027-03-02 and differs. ms is
    // already overwritten when this returns false.
    return UtcText(ms).compare(0, 10, text, 0, 10) == 0; // 2027-02-30 does not come back
}

// An empty string from get means the parameter was not given. The text filters are overwritten
// even then, while the times, the sequence number and the limit keep what query held. After false,
// query may be partly filled.
bool ReadJournalQuery(const std::function<std::string(const char*)>& get, JournalQuery& query,
                      int maxLimit, std::string& error)
{
    query.registerId = get("register");
    query.operation = get("kind");
    query.state = get("outcome");
    query.keyPrefix = get("key_prefix");
    query.text = get("text");
    const struct {
        const char* name;
        long long* ms;
    } times[] = {{"from", &query.fromMs}, {"to", &query.toMs}};
    for (const auto& t : times) {
        const std::string text = get(t.name);
        if (!text.empty() && !ParseUtc(text, *t.ms)) {
            error = std::string(t.name) +
                    ": must be a UTC date (2027-01-04) or time (2027-01-04T21:30:00Z)";
            return false;
        }
    }
    const struct {
        const char* name;
        long long min, max;
        long long* value;
    } numbers[] = {{"after", 0, 9'000'000'000'000'000'000LL, &query.afterSeq}};
    for (const auto& n : numbers) {
        const std::string text = get(n.name);
        if (text.empty()) continue;
        std::size_t used = 0;
        long long value = -1;
        try {
            value = std::stoll(text, &used);
        } catch (...) {
            used = 0;
        }
        // stoll stops at the first character it cannot use, so 12a gives used 2 against a length
        // of 3. When it throws, used is 0, which cannot match because text is not empty here.
        if (used != text.size() || value < n.min || value > n.max) {
            error = std::string(n.name) + ": must be a sequence number (0 or more)";
            return false;
        }
        *n.value = value;
    }
    const std::string limit = get("limit");
    if (!limit.empty()) {
        std::size_t used = 0;
        long value = 0;
        try {
            value = std::stol(limit, &used);
        } catch (...) {
            used = 0;
        }
        // A limit above maxLimit is refused, not cut down to it.
        if (used != limit.size() || value < 1 || value > maxLimit) {
            error = "limit: must be 1.." + std::to_string(maxLimit);
            return false;
        }
        query.limit = static_cast<int>(value);
    }
    return true;
}

json RecordJson(const JournalEntry& e, const std::vector<JournalStep>& steps)
{
    json document = json::parse(e.request, nullptr, false);
    // A request that is not JSON goes out as a JSON string, so the record can still be listed.
    if (document.is_discarded()) document = e.request;
    json record{{"seq", e.seq},
                {"key", e.key.empty() ? json(nullptr) : json(e.key)},
                {"register", e.registerId},
                {"serial_number", e.serial},
                {"fiscal_number", e.fiscal},
                {"z_number", e.zNumber},
                {"kind", e.operation},
                {"outcome", e.state},
                {"http_status", e.httpStatus},
                {"created", UtcText(e.createdMs)},
                {"updated", UtcText(e.updatedMs)},
                {"document",
                 document.is_object() && document.contains("body") ? document["body"] : document}};
    // The receipt number is lifted to the top level and also stays inside answer. A null answer or
    // null totals leaves its member out altogether.
    if (e.answer.is_object() && e.answer.contains("receipt_number"))
        record["receipt_number"] = e.answer["receipt_number"];
    if (!e.answer.is_null()) record["answer"] = e.answer;
    if (!e.totals.is_null()) record["totals"] = e.totals;
    record["steps"] = StepsJson(steps);
    return record;
}

json StepsJson(const std::vector<JournalStep>& steps)
{
    json list = json::array();
    for (const JournalStep& step : steps)
        list.push_back({{"outcome", step.state},
                        {"http_status", step.httpStatus},
                        {"at", UtcText(step.atMs)}});
    return list;
}

// Columns added later go at the end: a spreadsheet's formulas keep theirs.
const char* const kJournalCsvHeader = "seq,key,register,kind,outcome,http_status,receipt_number,"
                                      "total,created,updated,document,totals,serial_number,"
                                      "fiscal_number,z_number\r\n";

// The fields must stay in the order of kJournalCsvHeader: only their position ties the two
// together.
std::string RecordCsv(const JournalEntry& e)
{
    std::string number;
    if (e.answer.is_object() && e.answer.contains("receipt_number") &&
        e.answer["receipt_number"].is_string())
        number = e.answer["receipt_number"].get<std::string>();
    // Without a total both the total and the totals columns stay empty, whatever else totals
    // holds.
    const bool summed = e.totals.is_object() && e.totals.contains("total");
    const std::string total = summed ? e.totals["total"].dump() : std::string();
    // By default dump throws on a string that is not valid UTF-8; replace puts a substitute
    // character there, so one bad string does not stop the row.
    const std::string totals =
        summed ? e.totals.dump(-1, ' ', false, json::error_handler_t::replace) : std::string();
    json document = json::parse(e.request, nullptr, false);
    const std::string body =
        !document.is_discarded() && document.is_object() && document.contains("body")
            ? document["body"].dump(-1, ' ', false, json::error_handler_t::replace)
            : e.request;
    return std::to_string(e.seq) + "," + CsvField(e.key) + "," + CsvField(e.registerId) + "," +
           CsvField(e.operation) + "," + CsvField(e.state) + "," + std::to_string(e.httpStatus) +
           "," + CsvField(number) + "," + total + "," + UtcText(e.createdMs) + "," +
           UtcText(e.updatedMs) + "," + CsvField(body) + "," + CsvField(totals) + "," +
           CsvField(e.serial) + "," + CsvField(e.fiscal) + "," + CsvField(e.zNumber) + "\r\n";
}

} // namespace TavroHub

#include "Journal.h"

#include <ctime>
#include <sstream>

#include "PrinterText.h"

namespace TavroHub {

namespace {

using nlohmann::json;

json ToJson(const JournalEntry& e)
{
    return json{{"key", e.key},
                {"register", e.registerId},
                {"operation", e.operation},
                {"request", e.request},
                {"state", e.state},
                {"counter_before", e.counterBefore},
                {"answered", e.answered},
                {"http_status", e.httpStatus},
                {"answer", e.answer},
                {"written", e.written}};
}

bool FromJson(const json& j, JournalEntry& e)
{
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
        e.written = j.value("written", 0LL);
        return !e.key.empty();
    } catch (const json::exception&) {
        return false;
    }
}

std::string Line(const JournalEntry& entry)
{
    return ToJson(entry).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

UniqueHandle OpenForAppend(const std::wstring& path)
{
    return UniqueHandle(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool WriteAll(HANDLE file, const std::string& text)
{
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size() && FlushFileBuffers(file);
}

// The journal's text; empty when there is no journal yet.
std::string ReadWhole(const std::wstring& path)
{
    std::string text;
    const UniqueHandle in(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in) return text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(in.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

} // namespace

Journal::~Journal() = default;

void Journal::Track(const JournalEntry& entry)
{
    if (entry.state == "unknown" || entry.state == "pending")
        unsettled[entry.key] = entry.registerId;
    else
        unsettled.erase(entry.key);
}

bool Journal::Open(const std::string& folder, int keepDays, std::string& error)
{
    const std::wstring dir = Utf8Wide(folder);
    if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = "journal: cannot create the folder " + folder;
        return false;
    }
    const std::wstring path = dir + L"\\journal.jsonl";
    const std::wstring fresh = dir + L"\\journal.new";

    // Later records of a key replace earlier ones. A line cut short by a
    // crash in the middle of its write is the last one, never flushed: its
    // operation had not gone to the register yet, so it is dropped.
    {
        std::istringstream in(ReadWhole(path));
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            json j = json::parse(line, nullptr, false);
            JournalEntry entry;
            if (j.is_discarded() || !FromJson(j, entry)) continue;
            entries[entry.key] = entry;
        }
    }
    const long long oldest = static_cast<long long>(std::time(nullptr)) - keepDays * 86400LL;
    for (auto it = entries.begin(); it != entries.end();) {
        JournalEntry& e = it->second;
        // The hub stopped between "sent" and "answered".
        if (e.state == "pending") e.state = "unknown";
        // An unsettled record stays however old it is.
        if (e.state != "unknown" && e.written != 0 && e.written < oldest) {
            it = entries.erase(it);
            continue;
        }
        Track(e);
        ++it;
    }

    std::string compacted;
    for (const auto& item : entries) compacted += Line(item.second);
    bool written = false;
    {
        const UniqueHandle out(CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out) {
            error = "journal: cannot write in " + folder;
            return false;
        }
        written = WriteAll(out.get(), compacted);
        // Closed here: the file is replaced by its new version next.
    }
    if (!written || !MoveFileExW(fresh.c_str(), path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "journal: cannot replace " + folder + "\\journal.jsonl";
        return false;
    }
    file = OpenForAppend(path);
    if (!file) {
        error = "journal: cannot open " + folder + "\\journal.jsonl";
        return false;
    }
    return true;
}

std::optional<JournalEntry> Journal::Find(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = entries.find(key);
    if (it == entries.end()) return std::nullopt;
    return it->second;
}

std::vector<JournalEntry> Journal::Unsettled(const std::string& registerId)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<JournalEntry> found;
    for (const auto& item : unsettled) {
        if (item.second == registerId) found.push_back(entries[item.first]);
    }
    return found;
}

bool Journal::Write(const JournalEntry& record)
{
    JournalEntry entry = record;
    entry.written = static_cast<long long>(std::time(nullptr));
    std::lock_guard<std::mutex> lock(mutex);
    if (!file || !WriteAll(file.get(), Line(entry))) return false;
    entries[entry.key] = entry;
    Track(entry);
    return true;
}

} // namespace TavroHub

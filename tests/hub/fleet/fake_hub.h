#pragma once
// The hub's side of the fleet's seam, played by the test: a journal in
// memory with strictly increasing numbers, registers that "print" (counted
// per key, which is what must stay at one), and outcomes the test scripts
// per key.

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "FleetHub.h"

namespace TavroFleetTest {

class FakeHub : public TavroFleet::FleetHub {
public:
    std::vector<std::string> Registers() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return registers;
    }

    TavroFleet::OrderOutcome SubmitReceipt(const std::string& registerId, const std::string& key,
                                           const std::string& document) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++submissions[key];
        if (!heldKeys.count(key)) ++unheldSubmissions;
        // The journal answers a key it has settled without printing.
        if (auto done = outcomes.find(key); done != outcomes.end()) return done->second;
        auto body = nlohmann::json::parse(document, nullptr, false);
        if (!body.is_object() || !body.contains("lines")) {
            TavroFleet::OrderOutcome refused{
                "refused", 400, {{"code", "bad_document"}, {"message", "lines is missing"}}, true};
            outcomes[key] = refused;
            return refused;
        }
        ++prints[key];
        const long long seq = Append(registerId, key, "pending");
        // A scripted key: the outcome is not known this time (the line
        // dropped after printing); the next delivery finds it settled.
        if (unsettledOnce.erase(key)) {
            records[seq].state = "closed";
            outcomes[key] = Closed(registerId, key);
            return {"unknown", 503, {{"code", "outcome_unknown"}}, false};
        }
        held.wait(lock, [&] { return !holding.count(key); });
        records[seq].state = "closed";
        outcomes[key] = Closed(registerId, key);
        return outcomes[key];
    }

    std::vector<TavroFleet::FleetRecord> RecordsAfter(long long seq, int limit) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<TavroFleet::FleetRecord> out;
        for (auto it = records.upper_bound(seq); it != records.end() && limit-- > 0; ++it) {
            const auto& r = it->second;
            out.push_back({it->first,
                           r.registerId,
                           r.state != "pending" && r.state != "unknown",
                           {{"key", r.key}, {"state", r.state}}});
        }
        return out;
    }
    bool HoldOrder(const std::string& key) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        heldKeys.insert(key);
        return true;
    }
    void ReleaseOrder(const std::string& key) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        heldKeys.erase(key);
    }
    long long LastSeq() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return next - 1;
    }
    bool ReadRelayed(long long& seq) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (relayed < 0) return false;
        seq = relayed;
        return true;
    }
    bool WriteRelayed(long long seq) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        relayed = seq;
        return true;
    }
    std::vector<TavroFleet::RegisterState> States() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<TavroFleet::RegisterState> out;
        for (const auto& r : registers)
            out.push_back({r, state[r].empty() ? "ready" : state[r], {}});
        return out;
    }
    void Log(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(line);
    }

    // The test's side.
    long long Append(const std::string& registerId, const std::string& key, const std::string& st)
    {
        records[next] = {registerId, key, st};
        return next++;
    }
    void Settle(long long seq)
    {
        std::lock_guard<std::mutex> lock(mutex);
        records[seq].state = "closed";
    }
    void Hold(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        holding.insert(key);
    }
    void Release(const std::string& key)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            holding.erase(key);
        }
        held.notify_all();
    }
    int Prints(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return prints[key];
    }
    // Whether the journal is told to keep `key`'s record however old.
    bool Held(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return heldKeys.count(key) > 0;
    }
    int Submissions(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return submissions[key];
    }
    long long Relayed()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return relayed;
    }
    bool Logged(const std::string& words) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& line : log)
            if (line.find(words) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }

    struct Record {
        std::string registerId, key, state;
    };
    mutable std::mutex mutex;
    std::vector<std::string> registers = {"front", "back"};
    std::map<long long, Record> records;
    long long next = 1;
    long long relayed = -1;
    std::set<std::string> unsettledOnce;
    std::set<std::string> heldKeys;
    // Orders submitted without their key held first.
    int unheldSubmissions = 0;
    std::map<std::string, std::string> state;

private:
    TavroFleet::OrderOutcome Closed(const std::string& registerId, const std::string& key)
    {
        return {"closed",
                200,
                {{"outcome", "closed"},
                 {"receipt_number", std::to_string(prints.size())},
                 {"register", registerId},
                 {"key", key}},
                true};
    }

    std::map<std::string, int> prints, submissions;
    std::map<std::string, TavroFleet::OrderOutcome> outcomes;
    std::set<std::string> holding;
    std::condition_variable held;
    std::vector<std::string> log;
};

} // namespace TavroFleetTest

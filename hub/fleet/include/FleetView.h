#pragma once
// The fleet seen from the centre: every shop's registers with their state
// and its age, the journal's lag and the orders waiting, read from the
// status bucket and the shops' consumers.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace TavroFleet {

struct FleetRow {
    std::string shop;
    std::string registerId;
    std::string state;
    long long atMs = 0;        // when the shop last wrote it
    long long journalLag = -1; // records the shop has not handed on yet
    long long ordersWaiting = -1;
    std::string error; // the shop's last fault with its link
};

// False with `error` when the server cannot be read.
bool ReadFleet(const std::string& url, const std::string& credentials, std::vector<FleetRow>& rows,
               std::string& error);
// The rows as the console's /fleet and `tavro-cli fleet status --json`
// give them, ages counted from `nowMs`.
nlohmann::json FleetRowsJson(const std::vector<FleetRow>& rows, long long nowMs);
// The rows as a table, ages counted from `nowMs`.
std::string FleetTable(const std::vector<FleetRow>& rows, long long nowMs);

} // namespace TavroFleet

#pragma once
// The register's day beside the journal's: what the register's own day
// registers counted against what the journal holds as closed that day,
// each difference named in words. Plain C++: the native tests check it.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Journal.h"

namespace TavroHub {

struct RegisterDay {
    std::string zNumber;          // the Z report that closes the day open now
    std::vector<long long> sales; // by tax group, the register's day registers
    std::vector<long long> refunds;
    long long cash = 0;       // in the drawer now
    long long lastSale = 0;   // the last sales receipt's number
    long long lastRefund = 0; // the last refund receipt's number
};

// `records`: the journal's records of the register with day.zNumber.
nlohmann::json Reconcile(const RegisterDay& day, const std::vector<JournalEntry>& records);

} // namespace TavroHub

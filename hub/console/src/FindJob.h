// A search of ports and speeds for registers, run beside the hub's serving
// threads so the page can show its progress while it goes (a silent port
// costs 3 s a speed, a whole scan a minute or more).
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FindOptions.h"
#include "RegisterProbe.h"

namespace TavroHub {

// One register that answered, as tavro-cli find reports it.
using FoundRegister = TavroFind::FoundRegister;

struct FindProgress {
    std::string id;
    bool done = false;
    int tried = 0; // tries made, of total (a port with no device skips its other speeds)
    int total = 0;
    int port = 0; // the try in progress
    std::uint32_t baud = 0;
    std::vector<FoundRegister> found;
    std::vector<int> skipped; // ports the hub already drives, never touched
};

// One scan. The ports in `busy` belong to configured registers: a second
// handle on such a port would put a status request in the middle of a
// receipt (Wine even allows the second open), so they are left out.
class FindJob {
public:
    FindJob(std::string id, TavroFind::FindOptions options, std::set<int> busy);
    ~FindJob(); // stops after the try in progress and waits for it
    FindJob(const FindJob&) = delete;
    FindJob& operator=(const FindJob&) = delete;

    FindProgress Progress() const;
    bool Done() const;

private:
    void Run();

    TavroFind::FindOptions options_;
    std::set<int> busy_;
    mutable std::mutex lock_;
    FindProgress progress_;
    bool stop_ = false;
    std::thread worker_;
};

} // namespace TavroHub

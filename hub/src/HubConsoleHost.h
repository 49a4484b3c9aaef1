#pragma once
// The hub's side of the console's seam: the registers of the running hub as
// the console reads and extends them. Part of the program, which composes
// the hub and its console.

#include "ConsoleHost.h"
#include "HubServer.h"

namespace TavroHub {

class HubConsoleHost : public ConsoleHost {
public:
    explicit HubConsoleHost(HubContext& hub) : hub(hub) {}

    std::vector<ConsoleRegister> Registers() const override;
    // A register found by the page is checked by the hub's own configuration
    // rules, written into the configuration file (every other key kept as
    // it was) and served at once.
    bool AddRegister(const std::string& id, long port, long baud, int& status, std::string& code,
                     std::string& why) override;
    bool RunOnRegister(const std::string& id,
                       const std::function<void(RegisterSession&)>& job) override;
    std::string ListenHost() const override;
    bool FleetRows(nlohmann::json& rows, int& status, std::string& why) const override;

private:
    HubContext& hub;
};

} // namespace TavroHub

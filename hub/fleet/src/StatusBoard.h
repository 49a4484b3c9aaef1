#pragma once
// Each register's state in the bucket tavro_registers under SHOP.REGISTER,
// written when it changes and again every so often, so that the fleet view
// can tell a quiet register from a shop whose link is down by its age.

#include <map>
#include <string>

#include "FleetHub.h"
#include "NatsOwners.h"

namespace TavroFleet {

class StatusBoard {
public:
    StatusBoard(std::string shop, FleetHub& hub) : shop(std::move(shop)), hub(hub) {}

    bool Bind(jsCtx* js, std::string& error);
    void Unbind() { kv.reset(); }
    // Writes the registers whose state differs from what was last written,
    // or all of them when `due`. `link` is the shop's side of it (the
    // journal's lag, the last fault) and counts as part of each state.
    bool Publish(bool due, const nlohmann::json& link, std::string& error);

private:
    std::string shop;
    FleetHub& hub;
    KvStore kv;
    std::map<std::string, std::string> written;
};

} // namespace TavroFleet

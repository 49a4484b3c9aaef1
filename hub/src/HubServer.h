#pragma once
// The hub's HTTP side: the shared state the routes work on, the route table
// and the checks every request passes first (token, origin, limits).
//
// A group of routes lives in a source file of its own with one function
//     void AddXxxRoutes(HubRouter& router, HubContext& hub);
// listed in kRouteGroups (HubServer.cpp). A route is declared with its
// path as the API description writes it ("/registers/{id}/status"); the
// handler takes and gives plain values (PlainRoute.h) and reads the
// {parameters} from req.params, in order. Only HubServer.cpp, which makes
// the server, includes the HTTP library.

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "HubConfig.h"
#include "HubJson.h"
#include "Journal.h"
#include "PlainRoute.h"
#include "RegisterWorker.h"

namespace TavroHub {

struct HubContext {
    HubConfig config;
    Journal journal;
    std::map<std::string, std::unique_ptr<RegisterWorker>> workers;
    // The console adds registers while the hub serves: config.registers
    // and workers change under the exclusive lock, and are read under the
    // shared one.
    mutable std::shared_mutex registersLock;
    // The routes the program adds to the hub's own; set before serving.
    RouteExtension extension;
    // What the program runs once the workers are there and the hub is
    // about to serve, and before the workers go (the fleet's link).
    std::function<void()> started;
    std::function<void()> stopping;
    // The link to the chain's centre for a register's status answer;
    // empty when the hub has none.
    std::function<json()> fleetState;

    RegisterWorker* Worker(const std::string& id) const;
};

struct RouteInfo {
    std::string method; // GET, POST
    std::string path;   // as the API description writes it
};

class HubRouter {
public:
    using Handler = std::function<void(const PlainRequest&, PlainAnswer&)>;
    struct Entry {
        RouteInfo route;
        Handler handler;
    };

    void Get(const std::string& path, Handler handler);
    void Post(const std::string& path, Handler handler);
    void Put(const std::string& path, Handler handler);
    void Delete(const std::string& path, Handler handler);
    const std::vector<Entry>& Entries() const { return entries; }

private:
    std::vector<Entry> entries;
};

// What the request log line says beyond method, path and status; the
// handlers fill it in on the thread that serves the request.
void NoteRegister(const std::string& id);
void NoteKey(const std::string& key);
void NoteOutcome(const std::string& outcome);

// The body of a request as JSON (400 with the error shape otherwise).
bool ReadJsonBody(const HubContext& hub, const PlainRequest& req, PlainAnswer& res, json& body);
// The worker of the register the first path parameter names (404 otherwise).
RegisterWorker* RegisterOf(const HubContext& hub, const PlainRequest& req, PlainAnswer& res);

// The route groups.
void AddRegisterRoutes(HubRouter& router, HubContext& hub);
void AddReceiptRoutes(HubRouter& router, HubContext& hub);
void AddReportRoutes(HubRouter& router, HubContext& hub);
void AddJournalRoutes(HubRouter& router, HubContext& hub);
void AddDayRoutes(HubRouter& router, HubContext& hub);
void AddUnsettledRoutes(HubRouter& router, HubContext& hub);

// Whether the journal takes records now, and why not (JournalRoutes.cpp).
json JournalState(Journal& journal);

// Gives every worker its journal housekeeping (ReceiptRoutes.cpp): what
// the journal left unsettled for a register is settled from the
// register's counters before anything else is sent to it.
void AttachJournal(HubContext& hub);
void AttachJournal(HubContext& hub, RegisterWorker& worker);

// The routes the hub serves: its own route groups, then those of
// hub.extension.
std::vector<RouteInfo> ListRoutes(HubContext& hub);

// Starts the workers and serves until StopServing; false with `error` when
// the journal or the listening address cannot be had.
bool RunHub(HubContext& hub, std::string& error);
void StopServing();

} // namespace TavroHub

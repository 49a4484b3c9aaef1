// The routes of the technician's console: the page and its files, and the
// calls only the page needs (find, adding a register, the exchange log,
// port mappings, the error guide, the simulator's tape). The hub hands in
// what only it knows through ConsoleHub.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace TavroHub {

struct ConsoleHub {
    // Answers 401 itself and returns false when the request lacks the token.
    std::function<bool(const httplib::Request&, httplib::Response&)> authorize;
    // Writes the hub's one error shape.
    std::function<void(httplib::Response&, int status, const std::string& code,
                       const std::string& message)>
        fail;
    // The COM numbers of the configured registers (find leaves them alone).
    std::function<std::set<int>()> configuredPorts;
    // Adds a register to the running hub and to its configuration file; the
    // HTTP status and why when it cannot (409 a name or port taken, 400 bad).
    std::function<bool(const std::string& id, int port, unsigned baud, int& status,
                       std::string& why)>
        addRegister;
    // The register's tape file; empty when it has none; nullopt when no
    // register has that name.
    std::function<std::optional<std::string>(const std::string& id)> tapePath;
};

class ConsoleRoutes;
// Registers the routes on server; the returned object keeps the state of
// the routes (the search in progress) and must outlive the server's use.
std::shared_ptr<ConsoleRoutes> RegisterConsoleRoutes(httplib::Server& server, ConsoleHub hub);

} // namespace TavroHub

#pragma once
// What reached a register behind the port seam, request by request: the
// common record of the scripted fake and the simulator's register, so a
// case reads the requests the same way on either.

#include <cstdint>
#include <stdexcept>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct Request {
    std::uint8_t command;
    Bytes data;
};

struct RequestRecord {
    std::vector<Request> requests;

    std::vector<std::uint8_t> Commands() const
    {
        std::vector<std::uint8_t> commands;
        for (const Request& r : requests) commands.push_back(r.command);
        return commands;
    }
    const Request& Last() const
    {
        if (requests.empty()) throw std::logic_error("no request reached the register");
        return requests.back();
    }
    void ClearRequests() { requests.clear(); }
};

// The run-time control channel on Windows: a named pipe of this computer and
// this user, taking one text command per line (UTF-8) and answering each with
// one line ("ok ..." or "error: ..."), like the Unix socket on Linux.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "UniqueWin32.h"

namespace tavro_sim {

// \\.\pipe\NAME for a bare NAME; a full pipe path stays as it is.
std::string PipePath(const std::string& name);

class PipeControlServer {
public:
    using Handler = std::function<std::string(const std::string& line)>;

    PipeControlServer() = default;
    ~PipeControlServer();
    PipeControlServer(const PipeControlServer&) = delete;
    PipeControlServer& operator=(const PipeControlServer&) = delete;

    // Creates the first instance of the pipe, so that clients can connect
    // once this returns; fails when another simulator owns the name.
    bool Listen(const std::string& name, std::string& why);
    bool Active() const { return static_cast<bool>(pending); }
    const std::string& Path() const { return path; }

    // Serves clients, each on a thread of its own, until stop is set.
    void Run(const Handler& handler, const std::atomic<bool>& stop);

private:
    UniqueHandle NewInstance(bool first);

    std::string path;
    UniqueHandle pending; // the instance waiting for a client
    std::vector<std::thread> clients;
};

// Sends one command to a simulator's pipe and gives its answer; false with
// a reason when the pipe cannot be reached or closes without an answer.
bool AskControl(const std::string& name, const std::string& command, std::string& answer,
                std::string& why);

} // namespace tavro_sim

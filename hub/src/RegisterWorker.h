#pragma once
// One register, one thread: every request to a register runs on its own
// worker, one after another, so a receipt is never interleaved with another
// request to the same register while a slow report on one register holds
// no other.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "RegisterSession.h"
#include "HubConfig.h"
#include "PrinterText.h"

namespace TavroHub {

// The worker's connection to its register: the register session and
// whether its port is open and in step.
class RegisterSession {
public:
    explicit RegisterSession(const RegisterSettings& settings);

private:
    std::unique_ptr<ITavroPort> port; // before printer, which opens it

public:
    Tavro::RegisterSession printer;

    // Opens the port when it is not, or again after a line fault (opening
    // cancels a receipt the register still has open). False, with the
    // session's failure, when the register does not answer.
    bool Ensure(PrinterFailure& failure);
    // After a line fault: the next Ensure opens the port anew.
    void MarkSuspect() { suspect = true; }
    // Marks the session suspect when the register session's last failure was a line
    // fault; returns that failure.
    PrinterFailure Failure();
    bool Connected() const { return opened && !suspect; }
    // The serial and fiscal numbers of the register on the line: read once
    // per opening of the port, or again when `fresh`. False when the
    // register did not answer (the session's failure says why).
    bool Identity(std::string& serial, std::string& fiscal, bool fresh);

private:
    RegisterSettings settings;
    bool opened = false;
    bool suspect = false;
    bool identified = false;
    std::string serialNumber, fiscalNumber;
};

class RegisterWorker {
public:
    using Job = std::function<void(RegisterSession&)>;

    RegisterWorker(std::string id, RegisterSettings settings);
    ~RegisterWorker();
    RegisterWorker(const RegisterWorker&) = delete;
    RegisterWorker& operator=(const RegisterWorker&) = delete;

    const std::string& Id() const { return id; }
    const RegisterSettings& Settings() const { return settings; }

    // How long a job waited in the queue and ran on the register, for the
    // Server-Timing header: what is left of an answer's time is the hub's.
    struct Timing {
        double queuedMs = 0;
        double registerMs = 0;
    };

    // Runs `job` on the register's thread after the jobs queued before it
    // and waits for it. An exception of the job is passed on.
    void Run(Job job, Timing* timing = nullptr);

    // Runs before every job and, while the register is idle, every few
    // seconds: settles what the journal left open for this register.
    void SetHousekeeping(Job job) { housekeeping = std::move(job); }

    // Requests queued or running now (for the status answer).
    int Load() const { return load.load(); }

private:
    void Loop();

    std::string id;
    RegisterSettings settings;
    Job housekeeping;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void(RegisterSession&)>> queue;
    bool stopping = false;
    std::atomic<int> load{0};
    std::thread thread; // last: started once everything above exists
};

} // namespace TavroHub

#pragma once
// One register, one thread: every request to a register runs on its own
// worker, one after another, so a receipt is never interleaved with another
// request to the same register while a slow report on one register holds
// no other.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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
    void MarkSuspect()
    {
        suspect = true;
        troubled = true;
        Forget();
    }
    // Marks the session suspect when the register session's last failure was a line
    // fault; returns that failure.
    PrinterFailure Failure();
    bool Connected() const { return opened && !suspect; }
    // The serial and fiscal numbers of the register on the line: read once
    // per opening of the port, or again when `fresh`. False when the
    // register did not answer (the session's failure says why).
    bool Identity(std::string& serial, std::string& fiscal, bool fresh);
    // The serial and fiscal numbers of a status answer read just now.
    void NoteIdentity(const Tavro::StatusRecord& status);

    // What an operation that ended cleanly leaves known of the register,
    // so that the next one need not ask again: no receipt open there, the
    // receipt counter of `counterKind` (sale or refund; empty for none),
    // and the Z counter (empty when not read).
    struct Known {
        std::string counterKind;
        std::string counter;
        std::string zCounter;
    };
    // The worker starts a job. The driver's answers are marked, so that a
    // failure finds the register's own error byte among them.
    void BeginJob()
    {
        ++job;
        troubled = false;
        jobLineFaults = printer.Driver().LineFaults();
        printer.MarkAnswers();
    }
    // What the job before this one left known, or null when the register
    // may have changed since without the hub: another job that may have
    // changed it ran in between, a fault or a new connection came
    // (Connections counts the driver's own reconnections too; the session
    // mends some line faults by itself, LineFaults counts them), or the
    // register was left alone too long (kKnownFor).
    const Known* Recall() const;
    // The job now running leaves `known`; ignored after a fault in it,
    // even one the session mended.
    void Remember(Known known);
    // The job now running changed nothing on the register and met no
    // fault: what was known before it still is.
    void Untouched();
    void Forget() { held = false; }
    // The register's counter moved without the hub: nothing is taken as
    // known of it again while the hub runs.
    void Distrust()
    {
        distrusted = true;
        Forget();
    }

    // How long the register may be left alone and what the hub knew of it
    // still be taken as true. The hub holds the register's line while it
    // runs, so no other program reaches it that way; the bound is for what
    // reaches it otherwise (its own keys, its power switch, a second line),
    // and a receipt counter that moved meanwhile is caught after the next
    // receipt (Distrust).
    static constexpr std::chrono::milliseconds kKnownFor{2000};

private:
    bool Usable() const;

    RegisterSettings settings;
    bool opened = false;
    bool suspect = false;
    bool identified = false;
    std::string serialNumber, fiscalNumber;
    std::uint64_t job = 0;
    bool troubled = false;
    bool distrusted = false;
    bool held = false;
    Known known;
    std::uint64_t knownJob = 0;
    std::uint32_t knownConnection = 0;
    std::uint32_t knownLineFaults = 0;
    std::uint32_t jobLineFaults = 0;
    std::chrono::steady_clock::time_point knownAt;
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

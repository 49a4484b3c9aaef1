#include "RegisterWorker.h"

#include <chrono>
#include <future>

#include "HubRegisterPort.h"

namespace TavroHub {

RegisterSession::RegisterSession(const RegisterSettings& settings)
    : port(MakeRegisterPort(settings)), printer(*port), settings(settings)
{}

bool RegisterSession::Ensure(PrinterFailure& failure)
{
    if (opened && !suspect) return true;
    Forget();
    if (opened) {
        printer.Close();
        opened = false;
    }
    if (!printer.OpenEx(settings.port, settings.baud).Succeeded()) {
        failure = LastFailure(printer);
        return false;
    }
    opened = true;
    suspect = false;
    // Another register may be on the line now.
    identified = false;
    return true;
}

bool RegisterSession::Identity(std::string& serial, std::string& fiscal, bool fresh)
{
    if (!identified || fresh) {
        Tavro::StatusRecord record;
        if (!printer.QuietStatus(record)) return false;
        serialNumber = record.serialNumber;
        fiscalNumber = record.fiscalNumber;
        identified = true;
    }
    serial = serialNumber;
    fiscal = fiscalNumber;
    return true;
}

void RegisterSession::NoteIdentity(const Tavro::StatusRecord& status)
{
    serialNumber = status.serialNumber;
    fiscalNumber = status.fiscalNumber;
    identified = true;
}

PrinterFailure RegisterSession::Failure()
{
    PrinterFailure failure = LastFailure(printer);
    if (IsLineFault(failure)) MarkSuspect();
    return failure;
}

bool RegisterSession::Usable() const
{
    const TTavroDriver& driver = printer.Driver();
    return held && !distrusted && Connected() && knownConnection == driver.Connections() &&
           knownLineFaults == driver.LineFaults() &&
           std::chrono::steady_clock::now() - knownAt <= kKnownFor;
}

const RegisterSession::Known* RegisterSession::Recall() const
{
    return Usable() && knownJob + 1 == job ? &known : nullptr;
}

void RegisterSession::Remember(Known value)
{
    if (troubled || distrusted || !Connected() || printer.Driver().LineFaults() != jobLineFaults)
        return Forget();
    known = std::move(value);
    held = true;
    knownJob = job;
    knownConnection = printer.Driver().Connections();
    knownLineFaults = printer.Driver().LineFaults();
    knownAt = std::chrono::steady_clock::now();
}

void RegisterSession::Untouched()
{
    if (troubled || !Usable() || knownJob + 1 != job) return Forget();
    // The clock runs on: a read leaves the register alone no less.
    knownJob = job;
}

RegisterWorker::RegisterWorker(std::string id, RegisterSettings settings)
    : id(std::move(id)), settings(settings), thread([this] { Loop(); })
{}

RegisterWorker::~RegisterWorker()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
}

void RegisterWorker::Run(Job job, Timing* timing)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point queued = Clock::now();
    auto started = std::make_shared<Clock::time_point>(queued);
    // Held by a shared pointer because the queue stores copyable function objects and a packaged
    // task can only be moved.
    auto task = std::make_shared<std::packaged_task<void(RegisterSession&)>>(
        [job = std::move(job), started](RegisterSession& session) {
            *started = Clock::now();
            job(session);
        });
    std::future<void> done = task->get_future();
    ++load;
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back([task](RegisterSession& session) { (*task)(session); });
    }
    wake.notify_one();
    // Waiting does not rethrow, so the load is lowered and the timing filled in even when the job
    // threw; get() at the end passes the exception on.
    done.wait();
    --load;
    if (timing) {
        const auto ms = [](Clock::duration d) {
            return std::chrono::duration<double, std::milli>(d).count();
        };
        // Housekeeping done just before the job counts as queue time, since the start is taken
        // inside the job.
        timing->queuedMs = ms(*started - queued);
        timing->registerMs = ms(Clock::now() - *started);
    }
    done.get();
}

void RegisterWorker::Loop()
{
    // The session lives and dies on this thread: one caller at a time.
    RegisterSession session(settings);
    // Idle housekeeping retries a register that went away this often.
    const auto idle = std::chrono::seconds(2);
    for (;;) {
        std::function<void(RegisterSession&)> next;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait_for(lock, idle, [this] { return stopping || !queue.empty(); });
            if (stopping && queue.empty()) break;
            if (!queue.empty()) {
                next = std::move(queue.front());
                queue.pop_front();
            }
        }
        try {
            if (housekeeping) housekeeping(session);
        } catch (...) {
            // Housekeeping tries again before the next job; the job decides.
        }
        if (next) {
            session.BeginJob();
            next(session); // a packaged task: it keeps its own exception
        }
    }
    session.printer.Close();
}

} // namespace TavroHub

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

PrinterFailure RegisterSession::Failure()
{
    PrinterFailure failure = LastFailure(printer);
    if (IsLineFault(failure.code)) suspect = true;
    return failure;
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
    done.wait();
    --load;
    if (timing) {
        const auto ms = [](Clock::duration d) {
            return std::chrono::duration<double, std::milli>(d).count();
        };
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
        if (next) next(session); // a packaged task: it keeps its own exception
    }
    session.printer.Close();
}

} // namespace TavroHub

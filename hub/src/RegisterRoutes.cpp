// GET /registers and GET /registers/{id}/status.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "HubServer.h"
#include "Idempotent.h"
#include "RegisterStatus.h"

namespace TavroHub {

namespace {

constexpr long kOutOfPaperFlag = Tavro::sfTavroOutOfPaper;

} // namespace

bool ReadRegisterState(RegisterSession& session, json& state)
{
    PrinterFailure failure;
    Tavro::RegisterSession& printer = session.printer;
    Tavro::StatusRecord status;
    std::string lastReceipt, zCounter;
    if (!session.Ensure(failure) || !printer.ReadStatus(status).Succeeded() ||
        !ReadCounter(printer, &Tavro::RegisterSession::LastRecNumber, lastReceipt) ||
        !ReadCounter(printer, &Tavro::RegisterSession::ZReportNumber, zCounter)) {
        if (session.Connected()) failure = session.Failure();
        state = ErrorBody("register_not_answering", "the register does not answer", failure.code,
                          failure.message);
        state["connected"] = false;
        return false;
    }
    // A look at the register changes nothing there, unless it shows a
    // receipt open that the hub did not leave.
    if (status.receiptOpen)
        session.Forget();
    else
        session.Untouched();
    const long flags = printer.StatusByte();
    state = json{
        {"connected", true},
        {"receipt_open", status.receiptOpen},
        {"paper", (flags & kOutOfPaperFlag) ? "out" : "ok"},
        {"last_receipt_number", lastReceipt},
        {"z_counter", zCounter},
        {"fiscal_mode", status.fiscalMode},
        {"z_report_printed", status.zReportPrinted},
        {"drawer_opened", status.drawerOpened},
        {"status_flags", flags},
    };
    return true;
}

namespace {

// The COM number, or the line a register is named by (POSIX).
json PortValue(const RegisterSettings& settings)
{
    return settings.line.empty() ? json(settings.port) : json(settings.line);
}

json StateOf(RegisterWorker& worker, bool& answered)
{
    json state;
    worker.Run([&](RegisterSession& session) { answered = ReadRegisterState(session, state); });
    state["id"] = worker.Id();
    state["port"] = PortValue(worker.Settings());
    return state;
}

using Clock = std::chrono::steady_clock;

// The list waits this long for all its registers together; a register
// that does not answer in time (its driver waits out its own time-outs,
// seconds) is listed as silent instead of holding the whole list.
constexpr std::chrono::milliseconds kListWait{1500};

// One status read on a register's worker, for the lists that wait on it.
struct StatusAsk {
    Clock::time_point since = Clock::now();
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    json state;
};

// The reads still running, by worker: a silent register is asked once
// and not once more by every list that finds it silent.
std::mutex asksLock;
std::map<const RegisterWorker*, std::shared_ptr<StatusAsk>> asks;

std::shared_ptr<StatusAsk> AskState(RegisterWorker& worker)
{
    std::lock_guard<std::mutex> lock(asksLock);
    std::shared_ptr<StatusAsk>& running = asks[&worker];
    if (running) return running;
    auto ask = std::make_shared<StatusAsk>();
    running = ask;
    // The thread may outlive the list and, at the hub's end, the worker:
    // what it needs of the worker is copied before its job is queued.
    std::thread([&worker, ask, id = worker.Id(), port = PortValue(worker.Settings())] {
        json state;
        worker.Run([&](RegisterSession& session) { ReadRegisterState(session, state); });
        state["id"] = id;
        state["port"] = port;
        {
            std::lock_guard<std::mutex> lock(asksLock);
            auto it = asks.find(&worker);
            if (it != asks.end() && it->second == ask) asks.erase(it);
        }
        std::lock_guard<std::mutex> lock(ask->mutex);
        ask->state = std::move(state);
        ask->done = true;
        ask->finished.notify_all();
    }).detach();
    return ask;
}

bool AskRunning(const RegisterWorker& worker)
{
    std::lock_guard<std::mutex> lock(asksLock);
    return asks.count(&worker) > 0;
}

} // namespace

void AddRegisterRoutes(HubRouter& router, HubContext& hub)
{
    router.Get("/registers", [&hub](const PlainRequest&, PlainAnswer& res) {
        // Under the shared lock throughout: no worker asked here goes away
        // before its read is done (a removed worker finishes its queue).
        std::shared_lock<std::shared_mutex> guard(hub.registersLock);
        std::vector<json> entries;
        std::vector<std::shared_ptr<StatusAsk>> pending;
        std::vector<std::string> ids;
        for (const auto& item : hub.workers) {
            RegisterWorker& worker = *item.second;
            ids.push_back(worker.Id());
            json entry{{"id", worker.Id()}, {"port", PortValue(worker.Settings())}};
            // A register busy with a long report is not waited for: the
            // list says so instead of holding every other register's line.
            if (worker.Load() > 0 && !AskRunning(worker)) {
                entry["busy"] = true;
                pending.push_back(nullptr);
            } else {
                pending.push_back(AskState(worker));
            }
            entries.push_back(std::move(entry));
        }
        const Clock::time_point deadline = Clock::now() + kListWait;
        json list = json::array();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            json& entry = entries[i];
            if (StatusAsk* ask = pending[i].get()) {
                std::unique_lock<std::mutex> lock(ask->mutex);
                if (ask->finished.wait_until(lock, deadline, [ask] { return ask->done; })) {
                    entry = ask->state;
                } else {
                    const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(
                        Clock::now() - ask->since);
                    entry.update(ErrorBody("register_not_answering",
                                           "the register has not answered for " +
                                               std::to_string(silent.count()) + " ms"));
                    entry["connected"] = false;
                    entry["silent_ms"] = silent.count();
                }
                entry["busy"] = false;
            }
            // From the journal, not the register: shown even while it is
            // silent or busy.
            entry["unsettled"] = UnsettledOf(hub, ids[i]);
            list.push_back(std::move(entry));
        }
        // The journal is the whole hub's: while it takes no record, no
        // register prints, and the console says why above them all.
        SendJson(res, 200, json{{"registers", list}, {"journal", JournalState(hub.journal)}});
    });

    router.Get("/registers/{id}/status", [&hub](const PlainRequest& req, PlainAnswer& res) {
        RegisterWorker* worker = RegisterOf(hub, req, res);
        if (!worker) return;
        bool answered = false;
        json state = StateOf(*worker, answered);
        state["journal"] = JournalState(hub.journal);
        if (hub.fleetState) state["fleet"] = hub.fleetState();
        // A key the register cannot settle holds every printing route.
        state["unsettled"] = UnsettledOf(hub, worker->Id());
        SendJson(res, answered ? 200 : 503, state);
    });
}

} // namespace TavroHub

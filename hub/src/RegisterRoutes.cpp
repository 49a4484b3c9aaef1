// GET /registers and GET /registers/{id}/status.

#include <httplib.h>

#include "HubServer.h"
#include "RegisterStatus.h"

namespace TavroHub {

namespace {

// Status byte 1, bit 1: sfTavroOutOfPaper of the type library's
// TavroStatusFlags, whose generated header clashes with the object's own.
constexpr long kOutOfPaperFlag = 2;

} // namespace

bool ReadRegisterState(RegisterSession& session, json& state)
{
    PrinterFailure failure;
    TFiscalPrinterImpl& printer = session.printer;
    TFiscalPrinterImpl::Status status;
    std::string lastReceipt, zCounter;
    if (!session.Ensure(failure) || !printer.ReadStatus(true, status) ||
        !ReadCounter(printer, &TFiscalPrinterImpl::get_LastRecNumber, lastReceipt) ||
        !ReadCounter(printer, &TFiscalPrinterImpl::get_ZReportNumber, zCounter)) {
        if (session.Connected()) failure = session.Failure();
        state = ErrorBody("register_not_answering", "the register does not answer", failure.code,
                          failure.message);
        state["connected"] = false;
        return false;
    }
    long flags = 0;
    printer.get_Status(&flags);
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

json StateOf(RegisterWorker& worker, bool& answered)
{
    json state;
    worker.Run([&](RegisterSession& session) { answered = ReadRegisterState(session, state); });
    state["id"] = worker.Id();
    state["port"] = worker.Settings().port;
    return state;
}

} // namespace

void AddRegisterRoutes(HubRouter& router, HubContext& hub)
{
    router.Get("/registers", [&hub](const httplib::Request&, httplib::Response& res) {
        json list = json::array();
        std::shared_lock<std::shared_mutex> guard(hub.registersLock);
        for (const auto& item : hub.workers) {
            RegisterWorker& worker = *item.second;
            // A register busy with a long report is not waited for: the
            // list says so instead of holding every other register's line.
            if (worker.Load() > 0) {
                list.push_back(
                    json{{"id", worker.Id()}, {"port", worker.Settings().port}, {"busy", true}});
                continue;
            }
            bool answered = false;
            json state = StateOf(worker, answered);
            state["busy"] = false;
            list.push_back(state);
        }
        SendJson(res, 200, json{{"registers", list}});
    });

    router.Get("/registers/{id}/status",
               [&hub](const httplib::Request& req, httplib::Response& res) {
                   RegisterWorker* worker = RegisterOf(hub, req, res);
                   if (!worker) return;
                   bool answered = false;
                   json state = StateOf(*worker, answered);
                   state["journal"] = JournalState(hub.journal);
                   SendJson(res, answered ? 200 : 503, state);
               });
}

} // namespace TavroHub

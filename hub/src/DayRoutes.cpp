// GET /registers/{id}/day: the register's own day registers, cash sum and
// receipt counters beside what the journal holds for the same day, with
// each difference named.

#include <cstdint>

#include <httplib.h>

#include "FailureAnswer.h"
#include "HubServer.h"
#include "JournalDay.h"

namespace TavroHub {

namespace {

constexpr int kPage = 1000;

long long Signed32(const unsigned char* p)
{
    const std::uint32_t value =
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(value);
}

bool ToNumber(const std::string& text, long long& value)
{
    try {
        std::size_t used = 0;
        value = std::stoll(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

// Reads the day from the register; false with the failure.
bool ReadDay(RegisterSession& session, RegisterDay& day, PrinterFailure& failure)
{
    if (!session.Ensure(failure)) return false;
    TFiscalPrinterImpl& printer = session.printer;
    UniqueBstr values;
    long cash = 0;
    std::string lastSale, lastRefund, zCounter;
    long long z = 0;
    if (printer.GetDayRegisters(values.put()) != S_OK || printer.get_CashSum(&cash) != S_OK ||
        !ReadCounter(printer, &TFiscalPrinterImpl::get_LastRecNumber, lastSale) ||
        !ReadCounter(printer, &TFiscalPrinterImpl::get_LastPayMoneyRecNumber, lastRefund) ||
        !ReadCounter(printer, &TFiscalPrinterImpl::get_ZReportNumber, zCounter) ||
        !ToNumber(lastSale, day.lastSale) || !ToNumber(lastRefund, day.lastRefund) ||
        !ToNumber(zCounter, z)) {
        failure = session.Failure();
        return false;
    }
    // Six sales then six refund sums, 32 bits each.
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.get());
    const UINT size = values.get() ? SysStringByteLen(values.get()) : 0;
    for (UINT i = 0; i + 4 <= size && i < 48; i += 4)
        (i < 24 ? day.sales : day.refunds).push_back(Signed32(bytes + i));
    day.cash = cash;
    day.zNumber = std::to_string(z + 1);
    return true;
}

} // namespace

void AddDayRoutes(HubRouter& router, HubContext& hub)
{
    router.Get("/registers/{id}/day", [&hub](const httplib::Request& req, httplib::Response& res) {
        RegisterWorker* worker = RegisterOf(hub, req, res);
        if (!worker) return;
        RegisterDay day;
        PrinterFailure failure;
        bool read = false;
        worker->Run([&](RegisterSession& session) { read = ReadDay(session, day, failure); });
        if (!read) {
            SendJson(res, AnswerFor(failure.code).status, FailureBody(failure));
            return;
        }
        JournalQuery query;
        query.registerId = worker->Id();
        query.zNumber = day.zNumber;
        query.limit = kPage;
        std::vector<JournalEntry> records;
        for (;;) {
            std::size_t before = records.size();
            if (!hub.journal.Scan(query, [&](const JournalEntry& entry) {
                    records.push_back(entry);
                    return true;
                })) {
                SendError(res, 500, "journal_failed", "the journal could not be read");
                return;
            }
            if (records.size() - before < static_cast<std::size_t>(kPage)) break;
            query.afterSeq = records.back().seq;
        }
        json answer = Reconcile(day, records);
        answer["register"] = worker->Id();
        SendJson(res, 200, answer);
    });
}

} // namespace TavroHub

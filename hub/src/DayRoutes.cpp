// GET /registers/{id}/day: the register's own day registers, cash sum and
// receipt counters beside what the journal holds for the same day, with
// each difference named.

#include <array>
#include <cstdint>

#include "FailureAnswer.h"
#include "HubServer.h"
#include "JournalDay.h"
#include "PrinterText.h"

namespace TavroHub {

namespace {

// The most entries one Scan is asked for; a shorter page ends the route's loop.
constexpr int kPage = 1000;

// Whole text or nothing: "0042" gives 42, while "42x" stops after 2 of 3 characters and is
// refused. stoll throws on empty, non-numeric or overflowing text, which the catch turns into
// false.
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
    Tavro::RegisterSession& printer = session.printer;
    std::array<std::int32_t, 2 * Tavro::kSessionTaxGroups> amounts{};
    long cash = 0;
    std::string lastSale, lastRefund, zCounter;
    long long z = 0;
    // The chain stops at its first failure, so no further command goes to the register before
    // Failure() is asked.
    if (!printer.DayRegisters(amounts).Succeeded() || !printer.CashSum(cash).Succeeded() ||
        !ReadCounter(printer, &Tavro::RegisterSession::LastRecNumber, lastSale) ||
        !ReadCounter(printer, &Tavro::RegisterSession::LastPayMoneyRecNumber, lastRefund) ||
        !ReadCounter(printer, &Tavro::RegisterSession::ZReportNumber, zCounter) ||
        !ToNumber(lastSale, day.lastSale) || !ToNumber(lastRefund, day.lastRefund) ||
        !ToNumber(zCounter, z)) {
        failure = session.Failure();
        return false;
    }
    // Six sales then six refund sums.
    for (std::size_t i = 0; i < amounts.size(); ++i)
        (i < Tavro::kSessionTaxGroups ? day.sales : day.refunds).push_back(amounts[i]);
    day.cash = cash;
    // The counter is taken as that of the last closed day: 41 read here makes this day "42", which
    // the route then looks up in the journal.
    day.zNumber = std::to_string(z + 1);
    return true;
}

} // namespace

void AddDayRoutes(HubRouter& router, HubContext& hub)
{
    router.Get("/registers/{id}/day", [&hub](const PlainRequest& req, PlainAnswer& res) {
        RegisterWorker* worker = RegisterOf(hub, req, res);
        if (!worker) return;
        RegisterDay day;
        PrinterFailure failure;
        bool read = false;
        // The job fills this frame's locals by reference and `read` is tested straight after, so
        // this relies on Run returning only when the job has finished.
        worker->Run([&](RegisterSession& session) { read = ReadDay(session, day, failure); });
        if (!read) {
            SendJson(res, AnswerFor(failure).status, FailureBody(failure));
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
            // With 2300 records the pages are 1000, 1000 and 300, and the short one ends the loop;
            // with exactly 2000 a third, empty page does. Past this line the page was full, so
            // back() has an entry to continue from.
            if (records.size() - before < static_cast<std::size_t>(kPage)) break;
            query.afterSeq = records.back().seq;
        }
        json answer = Reconcile(day, records);
        answer["register"] = worker->Id();
        SendJson(res, 200, answer);
    });
}

} // namespace TavroHub

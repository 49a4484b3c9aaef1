// Reports, cash movements, the day registers, the tax table and the clock:
// each one call of the register session on the register's worker.

#include <array>
#include <cstdint>
#include <cstring>

#include "ArgumentRanges.h"
#include "FailureAnswer.h"
#include "Idempotent.h"
#include "ReceiptDocument.h"

namespace TavroHub {

namespace {

// The register's fields, as the object and tavro-cli take them.
constexpr Tavro::ArgumentRange kPassword = Tavro::Ranges::kReportPassword;
constexpr Tavro::ArgumentRange kReport = Tavro::Ranges::kReportNumber;

using Call = std::function<Tavro::SessionResult(Tavro::RegisterSession&, json&)>;

void SendFailure(PlainAnswer& res, const PrinterFailure& failure)
{
    SendJson(res, AnswerFor(failure).status, FailureBody(failure));
}

// A read of the register: nothing of it is journalled.
void RunCall(RegisterWorker& worker, PlainAnswer& res, const Call& call)
{
    bool done = false;
    json answer = json::object();
    PrinterFailure failure;
    worker.Run([&](RegisterSession& session) {
        if (!session.Ensure(failure)) return;
        session.printer.MarkAnswers();
        done = call(session.printer, answer).Succeeded();
        if (!done) failure = session.Failure();
        // A read leaves the register as it was.
        if (done) session.Untouched();
    });
    NoteOutcome(done ? "done" : "failed");
    if (!done) return SendFailure(res, failure);
    answer["outcome"] = "done";
    answer["register"] = worker.Id();
    SendJson(res, 200, answer);
}

// Reads an optional integer field of the body; 400 when it is not one.
bool Number(const json& body, const char* key, long min, long max, long& out, bool required,
            PlainAnswer& res)
{
    auto it = body.find(key);
    if (it == body.end()) {
        if (!required) return true;
        json error = ErrorBody("bad_document", std::string(key) + ": is missing");
        error["field"] = key;
        SendJson(res, 400, error);
        return false;
    }
    if (!it->is_number_integer() || it->get<long long>() < min || it->get<long long>() > max) {
        json error =
            ErrorBody("bad_document", std::string(key) + ": must be an integer " +
                                          std::to_string(min) + ".." + std::to_string(max));
        error["field"] = key;
        SendJson(res, 400, error);
        return false;
    }
    out = static_cast<long>(it->get<long long>());
    return true;
}

bool Text(const json& body, const char* key, std::string& out, PlainAnswer& res)
{
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) {
        json error = ErrorBody("bad_document", std::string(key) + ": must be a string");
        error["field"] = key;
        SendJson(res, 400, error);
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// A POST route whose body is parsed and handed to `make`, which returns
// the call or answers 400 itself and returns an empty one. It is a
// journalled operation of `kind`; with an Idempotency-Key, done at most
// once.
template <class Make>
void PostRoute(HubRouter& router, HubContext& hub, const std::string& path, const char* kind,
               Make make)
{
    router.Post(path, [&hub, kind, make](const PlainRequest& req, PlainAnswer& res) {
        RegisterWorker* worker = RegisterOf(hub, req, res);
        json body = json::object();
        std::string key;
        if (!worker || !IdempotencyKey(req, res, key)) return;
        if (!req.rawBody.empty() && !ReadJsonBody(hub, req, res, body)) return;
        const Call call = make(body, res);
        if (!call) return;
        Operation operation;
        operation.kind = kind;
        operation.request = json{{"route", kind}, {"body", body}}.dump();
        operation.run = [kind = operation.kind, call](RegisterSession& session,
                                                      const std::string& before) {
            return RunRegisterCall(session, kind, before, call);
        };
        ServeOnce(hub, *worker, key, operation, res);
    });
}

void GetRoute(HubRouter& router, HubContext& hub, const std::string& path, Call call)
{
    router.Get(path, [&hub, call](const PlainRequest& req, PlainAnswer& res) {
        if (RegisterWorker* worker = RegisterOf(hub, req, res)) RunCall(*worker, res, call);
    });
}

// Cash in and out move money: with a key they happen at most once.
void CashRoute(HubRouter& router, HubContext& hub, const std::string& path, bool in)
{
    router.Post(path, [&hub, in](const PlainRequest& req, PlainAnswer& res) {
        RegisterWorker* worker = RegisterOf(hub, req, res);
        std::string key;
        json body;
        if (!worker || !IdempotencyKey(req, res, key) || !ReadJsonBody(hub, req, res, body)) return;
        long sum = 0;
        std::string field, why;
        if (!ParseCashMovement(body, sum, field, why)) {
            json error = ErrorBody("bad_document", field + ": " + why);
            error["field"] = field;
            SendJson(res, 400, error);
            return;
        }
        Operation operation;
        operation.kind = in ? "cash_in" : "cash_out";
        operation.request = json{{"route", operation.kind}, {"body", body}}.dump();
        operation.run = [in, sum](RegisterSession& session, const std::string& before) {
            OperationResult result;
            Tavro::RegisterSession& printer = session.printer;
            printer.MarkAnswers();
            if ((in ? printer.CashIn(sum) : printer.CashOut(sum)).Succeeded()) {
                result.outcome = "closed";
                result.answer = json::object();
                long now = 0;
                if (printer.CashSum(now).Succeeded()) result.answer["cash"] = now;
                return result;
            }
            const PrinterFailure failure = session.Failure();
            std::string now;
            if (IsLineFault(failure)) {
                // Whether the money moved shows in the drawer's sum.
                session.MarkSuspect();
                PrinterFailure reopen;
                if (session.Ensure(reopen) &&
                    ReadProofCounter(session, in ? "cash_in" : "cash_out", now)) {
                    const long long expected = std::stoll(before) + (in ? sum : -sum);
                    result.outcome = std::stoll(now) == expected ? "closed" : "refused";
                } else {
                    result.outcome = "unknown";
                }
            } else {
                result.outcome = "refused";
            }
            if (result.outcome == "closed") {
                result.answer = json{{"cash", std::stoll(now)}};
                return result;
            }
            if (result.outcome == "unknown") {
                result.status = 503;
                result.answer =
                    ErrorBody("outcome_unknown", "the line failed; ask GET /receipts/{key} later",
                              failure.code, failure.message);
            } else if (IsLineFault(failure)) {
                // The register, asked again, showed the drawer unchanged.
                result.status = 422;
                result.answer = ErrorBody("line_failed", "the line failed; the money did not move",
                                          failure.code, failure.message);
            } else {
                result.status = AnswerFor(failure).status;
                result.answer = FailureBody(failure);
            }
            return result;
        };
        ServeOnce(hub, *worker, key, operation, res);
    });
}

Call ReportCall(Tavro::SessionResult (Tavro::RegisterSession::*report)(long), long password)
{
    return [report, password](Tavro::RegisterSession& printer, json&) {
        return (printer.*report)(password);
    };
}

} // namespace

void AddReportRoutes(HubRouter& router, HubContext& hub)
{
    PostRoute(router, hub, "/registers/{id}/reports/x", "x_report",
              [](const json& body, PlainAnswer& res) {
                  long password = 0;
                  if (!Number(body, "password", kPassword.min, kPassword.max, password, false, res))
                      return Call();
                  return ReportCall(&Tavro::RegisterSession::PrintXReport, password);
              });
    PostRoute(router, hub, "/registers/{id}/reports/z", "z_report",
              [](const json& body, PlainAnswer& res) {
                  long password = 0;
                  if (!Number(body, "password", kPassword.min, kPassword.max, password, false, res))
                      return Call();
                  return ReportCall(&Tavro::RegisterSession::PrintZReport, password);
              });
    PostRoute(router, hub, "/registers/{id}/reports/by-dates", "report_by_dates",
              [](const json& body, PlainAnswer& res) {
                  long password = 0;
                  std::string from, to;
                  if (!Text(body, "from", from, res) || !Text(body, "to", to, res) ||
                      !Number(body, "password", kPassword.min, kPassword.max, password, false, res))
                      return Call();
                  const bool brief = body.value("short", false);
                  return Call([from, to, password, brief](Tavro::RegisterSession& printer, json&) {
                      return printer.PrintZReportByDate(from, to, password, brief);
                  });
              });
    PostRoute(router, hub, "/registers/{id}/reports/by-numbers", "report_by_numbers",
              [](const json& body, PlainAnswer& res) {
                  long password = 0, from = 0, to = 0;
                  if (!Number(body, "from", kReport.min, kReport.max, from, true, res) ||
                      !Number(body, "to", kReport.min, kReport.max, to, true, res) ||
                      !Number(body, "password", kPassword.min, kPassword.max, password, false, res))
                      return Call();
                  return Call([from, to, password](Tavro::RegisterSession& printer, json&) {
                      return printer.PrintZReportByNum(from, to, password);
                  });
              });

    CashRoute(router, hub, "/registers/{id}/cash-in", true);
    CashRoute(router, hub, "/registers/{id}/cash-out", false);

    GetRoute(router, hub, "/registers/{id}/day-registers",
             [](Tavro::RegisterSession& printer, json& out) {
                 std::array<std::int32_t, 2 * Tavro::kSessionTaxGroups> amounts = {};
                 const Tavro::SessionResult result = printer.DayRegisters(amounts);
                 if (!result.Succeeded()) return result;
                 // Six sales then six refund sums, as the 32 bits read.
                 json sales = json::array(), refunds = json::array();
                 for (std::size_t i = 0; i < amounts.size(); ++i)
                     (i < Tavro::kSessionTaxGroups ? sales : refunds)
                         .push_back(static_cast<std::uint32_t>(amounts[i]));
                 out["sales"] = sales;
                 out["refunds"] = refunds;
                 return result;
             });
    GetRoute(router, hub, "/registers/{id}/taxes", [](Tavro::RegisterSession& printer, json& out) {
        std::array<std::int32_t, Tavro::kSessionTaxGroups> rates = {};
        bool ratesRead = false;
        long type = 0;
        const Tavro::SessionResult result = printer.TaxRates(rates, ratesRead, type);
        if (!result.Succeeded()) return result;
        json list = json::array();
        for (const std::int32_t rate : rates) list.push_back(static_cast<std::uint32_t>(rate));
        // Rates in hundredths of a percent; type 0 tax included, 1 added.
        out["rates"] = list;
        out["tax_type"] = type;
        return result;
    });
    GetRoute(router, hub, "/registers/{id}/clock", [](Tavro::RegisterSession& printer, json& out) {
        std::string date, time;
        Tavro::SessionResult result = printer.Date(date);
        if (result.Succeeded()) result = printer.Time(time);
        out["date"] = date;
        out["time"] = time;
        return result;
    });
    PostRoute(router, hub, "/registers/{id}/clock", "clock",
              [](const json& body, PlainAnswer& res) {
                  std::string date, time;
                  if (body.contains("date") && !Text(body, "date", date, res)) return Call();
                  if (body.contains("time") && !Text(body, "time", time, res)) return Call();
                  if (date.empty() && time.empty()) {
                      json error = ErrorBody("bad_document", "date, time: give at least one");
                      error["field"] = "date";
                      SendJson(res, 400, error);
                      return Call();
                  }
                  return Call([date, time](Tavro::RegisterSession& printer, json&) {
                      Tavro::SessionResult result;
                      if (!date.empty()) result = printer.SetDate(date);
                      if (result.Succeeded() && !time.empty()) result = printer.SetTime(time);
                      return result;
                  });
              });
}

} // namespace TavroHub

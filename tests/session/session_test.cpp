// The register session on its own, natively: the receipt cycle on the
// simulator's register, the preconditions and the register's error bytes
// as tables, the recovery of a receipt left open, and the texts between
// UTF-8 and the register (the evidence rules: evidence_test.cpp).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeRegisterPort.h"
#include "RegisterSession.h"
#include "SimRegisterPort.h"
#include "TavroTextForms.h"

using namespace Tavro;

namespace {

// ---- The receipt cycle on the simulator's register ------------------------

TEST(SessionCycle, SalesReceiptFromBeginToPayment)
{
    SimRegisterPort port;
    // The port is declared first and so outlives the session, which works on it by reference; the
    // tests look into the port directly to see what reached the register.
    RegisterSession session(port);
    ASSERT_TRUE(session.Open(1).Succeeded());
    ASSERT_TRUE(session.BeginReceipt().Succeeded());
    EXPECT_EQ(session.ReceiptState(), rsSales);
    EXPECT_FALSE(port.ReceiptOpen()); // the first line opens it there
    ASSERT_TRUE(session.PrintRecItem("Хлеб ржаной", 1, 4590, false, 2, 101).Succeeded());
    EXPECT_TRUE(port.ReceiptOpen());
    ASSERT_TRUE(session.SetComment("Спасибо").Succeeded());
    // Payment ends the receipt on both sides, so the session's state and the port's flag are
    // checked separately below; a session that only reset its own state would pass one check and
    // fail the other.
    const SessionResult paid = session.Payment(ptTavroCashPay, 0, "");
    ASSERT_TRUE(paid.Succeeded());
    EXPECT_EQ(paid.errorCode, eTavroNoError);
    EXPECT_EQ(session.ReceiptState(), rsNone);
    EXPECT_FALSE(port.ReceiptOpen());
    EXPECT_TRUE(port.TapeHas("Хлеб ржаной"));
    std::string last;
    ASSERT_TRUE(session.LastRecNumber(last).Succeeded());
    EXPECT_NE(last, "0");
}

// The other way out of a receipt: cancelled instead of paid. A line is printed first because on a
// sale the register opens its receipt only with the first line, and a cancel before it might leave
// nothing to undo on the register's side.
TEST(SessionCycle, CancelledRefundLeavesNothingOpen)
{
    SimRegisterPort port;
    RegisterSession session(port);
    ASSERT_TRUE(session.Open(1).Succeeded());
    ASSERT_TRUE(session.BeginRefundReceipt().Succeeded());
    ASSERT_TRUE(session.PrintRecRefund("Молоко", 1, 8900, false, 1, 7).Succeeded());
    ASSERT_TRUE(session.CancelReceipt().Succeeded());
    EXPECT_EQ(session.ReceiptState(), rsNone);
    EXPECT_FALSE(port.ReceiptOpen());
}

TEST(SessionCycle, StatusTextsArriveInUtf8)
{
    SimRegisterPort port;
    RegisterSession session(port);
    ASSERT_TRUE(session.Open(1).Succeeded());
    StatusRecord status;
    ASSERT_TRUE(session.ReadStatus(status).Succeeded());
    EXPECT_EQ(status.firmwareVersion, "ЖМ-01");
    EXPECT_TRUE(session.HasProtocolLevel(1));
}

// ---- Preconditions, as a table ----------------------------------------------

struct Precondition {
    const char* name;
    // Brings the session into the state the row needs (after Open).
    std::function<void(RegisterSession&)> before;
    std::function<SessionResult(RegisterSession&)> call;
    long error;
};

// Each row starts from a new port and session, so no receipt or error code carries over from the
// row before. The refusal must be decided inside the session: the code is both returned and kept
// for ErrorCode(), and the port sees no request.
TEST(SessionPreconditions, EachRefusalGivesItsCodeAndSendsNothing)
{
    const auto none = [](RegisterSession&) {};
    const auto sales = [](RegisterSession& s) { s.BeginReceipt(); };
    const auto refund = [](RegisterSession& s) { s.BeginRefundReceipt(); };
    // The bad values sit just past what is allowed: 0x10000 is 65536, one above the largest 16-bit
    // number; "01132005" reads as day 01, month 13; "240000" is one second after 23:59:59;
    // "02012005" to "01012005" runs from 2 January back to 1 January. Payment type 4 is tried with
    // a receipt open, so that a missing receipt is not what gets refused.
    const Precondition rows[] = {
        {"item without receipt", none,
         [](RegisterSession& s) { return s.PrintRecItem("A", 1, 1, false, 1, 0); },
         eTavroRecNotOpened},
        {"item on a refund", refund,
         [](RegisterSession& s) { return s.PrintRecItem("A", 1, 1, false, 1, 0); },
         eTavroPayMoneyRec},
        {"refund item on a sale", sales,
         [](RegisterSession& s) { return s.PrintRecRefund("A", 1, 1, false, 1, 0); },
         eTavroSalesRec},
        {"second receipt", sales, [](RegisterSession& s) { return s.BeginReceipt(); },
         eTavroRecOpened},
        {"z report in a receipt", sales, [](RegisterSession& s) { return s.PrintZReport(0); },
         eTavroRecOpened},
        {"cash in in a receipt", sales, [](RegisterSession& s) { return s.CashIn(100); },
         eTavroRecOpened},
        {"payment without receipt", none,
         [](RegisterSession& s) { return s.Payment(ptTavroCashPay, 0, ""); }, eTavroRecNotOpened},
        {"payment type 4", sales, [](RegisterSession& s) { return s.Payment(4, 0, ""); },
         eTavroBadParam},
        {"negative cash", none, [](RegisterSession& s) { return s.CashOut(-1); }, eTavroBadParam},
        {"report password 0x10000", none,
         [](RegisterSession& s) { return s.PrintXReport(0x10000); }, eTavroBadParam},
        {"date of month 13", none, [](RegisterSession& s) { return s.SetDate("01132005"); },
         eTavroBadParam},
        {"time 24:00:00", none, [](RegisterSession& s) { return s.SetTime("240000"); },
         eTavroBadParam},
        {"backward date range", none,
         [](RegisterSession& s) { return s.PrintZReportByDate("02012005", "01012005", 0, true); },
         eTavroBadParam},
        {"tax count 7", none,
         [](RegisterSession& s) { return s.SetTaxRates(0, std::string(14, '\0'), 0, 7); },
         eTavroBadParam},
    };
    for (const Precondition& row : rows) {
        SCOPED_TRACE(row.name);
        FakeRegisterPort port;
        RegisterSession session(port);
        ASSERT_TRUE(session.Open(1).Succeeded());
        row.before(session);
        // Open has already talked to the register, so without this the check for an empty request
        // list would fail.
        port.ClearRequests();
        const SessionResult result = row.call(session);
        EXPECT_EQ(result.outcome, SessionOutcome::failed);
        EXPECT_EQ(result.errorCode, row.error);
        EXPECT_EQ(session.ErrorCode(), row.error);
        EXPECT_TRUE(port.requests.empty());
    }
}

// The order matters: the message read after Feed belongs to the error Feed just left, while the
// checks before it see a session that has done nothing yet. Close on a session that was not opened
// counts as success and sends nothing.
TEST(SessionPreconditions, NothingBeforeOpenAndCloseNeverFails)
{
    FakeRegisterPort port;
    RegisterSession session(port);
    EXPECT_EQ(session.ErrorCode(), eTavroNoError);
    EXPECT_EQ(session.ErrorMessage(), "Операция выполнена успешно.");
    EXPECT_EQ(session.Feed().errorCode, eTavroNotConnected);
    EXPECT_EQ(session.ErrorMessage(), "Не установлена связь с фискальным регистратором.");
    EXPECT_EQ(session.StatusByte(), 0);
    EXPECT_TRUE(session.Close().Succeeded());
    EXPECT_TRUE(port.requests.empty());
}

// This refusal shows only in the outcome; the error code stays eTavroNoError. A caller that looks
// at errorCode alone would take it for success.
TEST(SessionPreconditions, UnknownDiscountTypeIsAnInvalidArgument)
{
    FakeRegisterPort port;
    RegisterSession session(port);
    ASSERT_TRUE(session.Open(1).Succeeded());
    ASSERT_TRUE(session.BeginReceipt().Succeeded());
    port.ClearRequests();
    const SessionResult result = session.PrintDiscountEx(8, 100, "");
    EXPECT_EQ(result.outcome, SessionOutcome::invalidArgument);
    EXPECT_EQ(result.errorCode, eTavroNoError);
    EXPECT_TRUE(port.requests.empty());
}

TEST(SessionPreconditions, LevelZeroRefusesTheLevelOneMembers)
{
    FakeRegisterPort port;
    // Set before Open, which reads the status (command 0x00); a status without a version is what
    // puts the session at level zero.
    port.status.withVersion = false;
    RegisterSession session(port);
    ASSERT_TRUE(session.Open(1).Succeeded());
    EXPECT_EQ(session.ToggleOnlineMode().errorCode, eTavroBadVersion);
    EXPECT_EQ(session.SetBaudRate(19200).errorCode, eTavroBadVersion);
    EXPECT_EQ(session.PrintArtXReport(0).errorCode, eTavroBadVersion);
    // Harmless there: done without a request.
    port.ClearRequests();
    EXPECT_TRUE(session.ToggleRecSumDisplay().Succeeded());
    EXPECT_TRUE(port.requests.empty());
    long count = 0;
    ASSERT_TRUE(session.TaxCount(count).Succeeded());
    EXPECT_EQ(count, 6);
}

// ---- The register's answers, as a table -------------------------------------

struct AnswerRow {
    const char* name;
    Reply reply;
    long error;
};

TEST(SessionAnswers, ErrorBytesStatusBitsAndLineFaultsGiveTheirCodes)
{
    // 0x06 is bits 0x02 and 0x04, and 0x02 decides: out of paper. 0x41 is 0x40 and 0x01, where
    // 0x40 decides. Byte 46 is the first of the run that shares one code. Silence and a lone 0x15
    // are kept apart: no answer at all against one that breaks the protocol.
    const AnswerRow rows[] = {
        {"whole", Reply::Ok(), eTavroNoError},
        {"paper out", Reply::Error(2), eTavroOutOfPaper},
        {"wrong password", Reply::Error(21), eTavroWrongPass},
        {"different article", Reply::Error(28), eTavroDiffArt},
        {"error byte 46", Reply::Error(46), eTavroUnexpected},
        {"paper and fiscal memory bits", Reply::Flags(0x06), eTavroOutOfPaper},
        {"low power and not ready", Reply::Flags(0x41), eTavroPrinterError},
        {"silence", Reply::Quiet(), eTavroNoAnswer},
        {"nak", Reply::Garbage({0x15}), eTavroProtocol},
    };
    for (const AnswerRow& row : rows) {
        SCOPED_TRACE(row.name);
        FakeRegisterPort port;
        RegisterSession session(port);
        ASSERT_TRUE(session.Open(1).Succeeded());
        port.Script(0x0E, row.reply); // paper feed
        const SessionResult result = session.Feed();
        EXPECT_EQ(result.errorCode, row.error);
        EXPECT_EQ(result.Succeeded(), row.error == eTavroNoError);
        // The result repeats the two bytes only if an answer arrived, such as 2 for the paper out
        // row; otherwise both must be 0 and not something left from an earlier exchange.
        EXPECT_EQ(result.errorByte, row.reply.kind == Reply::Answer ? row.reply.error : 0);
        EXPECT_EQ(result.statusFlags, row.reply.kind == Reply::Answer ? row.reply.status : 0);
    }
}

// ---- Exceptions ------------------------------------------------------------

TEST(SessionExceptions, APortThatThrowsGivesUnexpectedAndNoHalfOpenPort)
{
    FakeRegisterPort port;
    RegisterSession session(port);
    // Set before Open, so the exception comes up while the connection is being made; it must turn
    // into a result and leave the session closed.
    port.throwOnWrite = true;
    const SessionResult opened = session.Open(1);
    EXPECT_EQ(opened.outcome, SessionOutcome::unexpected);
    EXPECT_EQ(opened.errorCode, eTavroUnexpected);
    EXPECT_FALSE(session.IsOpened());
    port.throwOnWrite = false;
    ASSERT_TRUE(session.Open(1).Succeeded());
    port.throwOnWrite = true;
    // Now the exception hits a session that is already open. It has to be caught inside, or the
    // test would end here.
    EXPECT_EQ(session.Feed().outcome, SessionOutcome::unexpected);
    EXPECT_EQ(session.ErrorMessage(), "Неожиданная ошибка.");
    // The quiet reads of the faces never throw either.
    StatusRecord status;
    EXPECT_FALSE(session.QuietStatus(status));
    EXPECT_EQ(session.SyncReceiptState().outcome, SessionOutcome::unexpected);
}

// ---- Recovery ----------------------------------------------------------------

TEST(SessionRecovery, OpenCancelsAReceiptLeftOpen)
{
    FakeRegisterPort port;
    port.receiptOpen = true;
    RegisterSession session(port);
    ASSERT_TRUE(session.Open(1).Succeeded());
    EXPECT_FALSE(port.receiptOpen);
    EXPECT_EQ(session.ReceiptState(), rsNone);
    // The exact sequence: the status query (0x00), then one cancel (0x0F). A repeated cancel or a
    // further query would break this check.
    EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{0x00, 0x0F}));
}

// A cancel the register refuses for lack of paper is tolerated: Open still succeeds and the
// receipt stays open on the register. Compare the silent register below, where Open fails and
// closes the port.
TEST(SessionRecovery, OutOfPaperKeepsTheConnectionAndTheReceipt)
{
    FakeRegisterPort port;
    port.receiptOpen = true;
    port.Script(0x0F, Reply::Error(2));
    RegisterSession session(port);
    const SessionResult opened = session.Open(1);
    EXPECT_TRUE(opened.Succeeded());
    EXPECT_TRUE(session.IsOpened());
    EXPECT_TRUE(port.receiptOpen);
}

TEST(SessionRecovery, SilentRegisterLeavesThePortClosed)
{
    FakeRegisterPort port;
    port.silent = true;
    RegisterSession session(port);
    const SessionResult opened = session.Open(1);
    EXPECT_EQ(opened.errorCode, eTavroNoAnswer);
    EXPECT_FALSE(session.IsOpened());
    // Exactly one close, counted while the session is still alive: the failed Open did it, not the
    // destructor.
    EXPECT_EQ(port.closes, 1);
}

// ---- Texts -------------------------------------------------------------------

TEST(SessionTexts, Utf8NameReachesTheLineIn866)
{
    FakeRegisterPort port;
    RegisterSession session(port);
    ASSERT_TRUE(session.Open(1).Succeeded());
    ASSERT_TRUE(session.BeginReceipt().Succeeded());
    // і has no 866 form: the register gets i. A character of neither code
    // page becomes '?'.
    ASSERT_TRUE(session.PrintRecItem("ИТОГО і €✓", 0, 100, false, 1, 0).Succeeded());
    const Bytes& data = port.Last().data;
    const std::string sent(data.begin(), data.end());
    // The first five bytes are ИТОГО in code page 866, where А is 0x80: И is 0x88, Т 0x92, О 0x8E,
    // Г 0x83. € and ✓ take three bytes each in UTF-8 but give one '?' each, so the replacement
    // counts characters.
    EXPECT_NE(sent.find("\x88\x92\x8E\x83\x8E i ??"), std::string::npos);
}

TEST(SessionTexts, EveryDriverTextByteComesBackAsItself)
{
    // Byte 0 is left out; the other 255 values must survive the trip to UTF-8 and back, or a text
    // read and set again would change.
    for (int byte = 1; byte < 256; ++byte) {
        const std::string ansi(1, static_cast<char>(byte));
        EXPECT_EQ(DriverTextOfUtf8(Utf8OfDriverText(ansi)), ansi) << byte;
    }
    EXPECT_EQ(Utf8OfDeviceText("\x86\x8C-01"), "ЖМ-01");
    EXPECT_EQ(Utf8OfDeviceText("\xC5\xFC"), "┼№");
    // A malformed sequence loses its bytes one by one, not the text after.
    EXPECT_EQ(DriverTextOfUtf8("\xD0z\xE2\x82"), "?z??");
    // Latin letters with marks keep their base letter; the rest of the
    // world's letters are '?'.
    EXPECT_EQ(DriverTextOfUtf8("Café Crème Łódź Žďár ÿÀß"), "Cafe Creme Lodz Zdar yA?");
    EXPECT_EQ(DriverTextOfUtf8("あ Ω"), "? ?");
}

} // namespace

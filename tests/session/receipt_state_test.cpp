// The session's receipt state through the register's refusals and faults:
// on the scripted fake, which gives any error byte, status bit or silence on
// any request.

#include <functional>
#include <vector>

#include "SessionFixture.h"

using namespace Tavro;

namespace {

class ReceiptStateTest : public SessionTest {
protected:
    // OpenPrinter asserts, and googletest skips the test body after a fatal failure in SetUp, so a
    // test never runs on an unopened session. The opening's requests are already forgotten when
    // the body starts.
    void SetUp() override { OpenPrinter(); }
};

// The register's receipt outweighs its error byte. The payment is refused with 43, but the receipt
// turns out to be closed, so the session reports success, clears the error and ends its own
// receipt.
TEST_F(ReceiptStateTest, RefusedPaymentOnAClosedReceiptCountsAsDone)
{
    ASSERT_TRUE(printer.BeginReceipt().Succeeded());
    ASSERT_TRUE(printer.PrintRecItem("A", 1, 100, false, 1, 1).Succeeded());
    port.Script(0x14, Reply::Error(43));
    // Set after the item line, which needs an open receipt, and before Payment, which looks at the
    // register's state within the call.
    port.receiptOpen = false; // the register closed it anyway
    EXPECT_TRUE(printer.Payment(ptTavroCardPay, 500, "").Succeeded());
    EXPECT_EQ(Code(), 0);
    EXPECT_EQ(printer.ReceiptState(), rsNone);
}

// The counterpart of the test above: while the register still holds the receipt, or cannot be
// asked, the payment's error stands and the session stays in rsSales, so the cashier can pay again
// or cancel.
TEST_F(ReceiptStateTest, RefusedPaymentOnAnOpenReceipt)
{
    struct Case {
        const char* what;
        std::function<void(FakeRegisterPort&)> arrange;
        const char* comment;
        long error;
    };
    const Case cases[] = {
        {"no change", [](FakeRegisterPort& p) { p.Script(0x14, Reply::Error(43)); }, "",
         eTavroNoCharge},
        {"15-character comment", [](FakeRegisterPort&) {}, "123456789012345", eTavroBadParam},
        // The status re-read fails too: nothing learned, the receipt stays.
        {"silence", [](FakeRegisterPort& p) { p.silent = true; }, "", eTavroNoAnswer},
    };
    for (const Case& c : cases) {
        FakeRegisterPort line;
        RegisterSession p(line);
        ASSERT_TRUE(p.Open(1).Succeeded());
        ASSERT_TRUE(p.BeginReceipt().Succeeded());
        ASSERT_TRUE(p.PrintRecItem("A", 1, 100, false, 1, 1).Succeeded());
        // Arranged after the item line so that the fault meets the payment. A port silent from the
        // start would already fail Open.
        c.arrange(line);
        EXPECT_FALSE(p.Payment(ptTavroCashPay, 500, c.comment).Succeeded()) << c.what;
        EXPECT_EQ(p.ErrorCode(), c.error) << c.what;
        EXPECT_EQ(p.ReceiptState(), rsSales) << c.what;
    }
}

TEST_F(ReceiptStateTest, FailedItemLineFollowsTheRegister)
{
    struct Case {
        const char* what;
        bool registerKeepsReceipt;
        bool statusLost;
        TReceiptState after;
    };
    // The flag is what the register will report when asked. In the last case it has dropped the
    // receipt, but the answer is lost, so the session keeps the state it knew instead of guessing.
    const Case cases[] = {
        {"register dropped the receipt", false, false, rsNone},
        {"register kept it", true, false, rsSales},
        {"status re-read lost", false, true, rsSales},
    };
    for (const Case& c : cases) {
        FakeRegisterPort line;
        RegisterSession p(line);
        ASSERT_TRUE(p.Open(1).Succeeded());
        ASSERT_TRUE(p.BeginReceipt().Succeeded());
        ASSERT_TRUE(p.PrintRecItem("A", 1, 100, false, 1, 1).Succeeded());
        line.receiptOpen = c.registerKeepsReceipt;
        line.Script(0x12, Reply::Error(31));
        if (c.statusLost) line.Script(0x00, Reply::Quiet());
        // Forgets the recorded requests but not the scripted answers, so the list below starts
        // with the refused line.
        line.ClearRequests();
        EXPECT_FALSE(p.PrintRecItem("B", 1, 100, false, 1, 2).Succeeded()) << c.what;
        // One status read follows the refusal, and it is not repeated even when its answer is
        // lost.
        EXPECT_EQ(line.Commands(), (std::vector<std::uint8_t>{0x12, 0x00})) << c.what;
        // The re-read never hides the line's own error.
        EXPECT_EQ(p.ErrorCode(), eTavroRecLineLimit) << c.what;
        EXPECT_EQ(p.ReceiptState(), c.after) << c.what;
    }
}

// The refusal hits the first line of the refund, so the register has no receipt open. The session
// must give up the one it began, or it would go on believing in a refund the register does not
// have.
TEST_F(ReceiptStateTest, FailedRefundLineFollowsTheRegister)
{
    ASSERT_TRUE(printer.BeginRefundReceipt().Succeeded());
    port.Script(0x08, Reply::Error(28));
    EXPECT_FALSE(printer.PrintRecRefund("A", 1, 100, false, 1, 1).Succeeded());
    EXPECT_EQ(Code(), eTavroDiffArt);
    EXPECT_EQ(printer.ReceiptState(), rsNone);
}

TEST_F(ReceiptStateTest, CancelReceipt)
{
    ASSERT_TRUE(printer.BeginReceipt().Succeeded());
    ASSERT_TRUE(printer.PrintRecItem("A", 1, 100, false, 1, 1).Succeeded());
    // The script covers one request. The first cancel is refused and leaves the receipt open, the
    // second gets the fake's ordinary answer and succeeds, and the third finds nothing to cancel.
    port.Script(0x0F, Reply::Error(16));
    EXPECT_FALSE(printer.CancelReceipt().Succeeded());
    EXPECT_EQ(printer.ReceiptState(), rsSales);
    EXPECT_TRUE(printer.CancelReceipt().Succeeded());
    EXPECT_EQ(printer.ReceiptState(), rsNone);
    EXPECT_FALSE(printer.CancelReceipt().Succeeded());
    EXPECT_EQ(Code(), eTavroRecNotOpened);
}

TEST_F(ReceiptStateTest, RegisterGoesSilentInTheMiddleOfAReceipt)
{
    ASSERT_TRUE(printer.BeginReceipt().Succeeded());
    ASSERT_TRUE(printer.PrintRecItem("A", 1, 100, false, 1, 1).Succeeded());
    port.silent = true;
    EXPECT_FALSE(printer.PrintRecItem("B", 1, 100, false, 1, 2).Succeeded());
    EXPECT_EQ(Code(), eTavroNoAnswer);
    EXPECT_EQ(printer.ErrorMessage(), "Фискальный регистратор не отвечает.");
    // The line's outcome is unknown and the status cannot be read either, so the state is left
    // alone. The failed Reset below must not clear it: the register still has its receipt.
    EXPECT_EQ(printer.ReceiptState(), rsSales);
    EXPECT_FALSE(printer.Reset().Succeeded());
    EXPECT_EQ(Code(), eTavroNoAnswer);
    EXPECT_EQ(printer.ReceiptState(), rsSales);

    // Back on the line: Reset cancels the register's receipt and both sides
    // agree again.
    port.silent = false;
    port.ClearRequests();
    EXPECT_TRUE(printer.Reset().Succeeded());
    // Reset asks for the status first and sends the cancel, 0x0F, after finding a receipt open.
    EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{0x00, 0x0F}));
    EXPECT_EQ(printer.ReceiptState(), rsNone);
    EXPECT_FALSE(port.receiptOpen);
    EXPECT_TRUE(printer.BeginReceipt().Succeeded());
}

TEST_F(ReceiptStateTest, CashInAndOut)
{
    struct Case {
        const char* what;
        bool in;
        Reply reply;
        bool done;
        long error;
    };
    const Case cases[] = {
        {"in", true, Reply::Ok(), true, 0},
        {"out", false, Reply::Ok(), true, 0},
        {"error alone", false, Reply::Error(35), false, eTavroMoneyUnderflow},
        {"status alone", true, Reply::Flags(0x02), false, eTavroOutOfPaper},
    };
    for (const Case& c : cases) {
        // These cases share the fixture's session, so the requests of the previous round have to
        // be dropped before the exact comparison below.
        port.ClearRequests();
        port.Script(c.in ? 0x10 : 0x18, c.reply);
        EXPECT_EQ((c.in ? printer.CashIn(1000) : printer.CashOut(1000)).Succeeded(), c.done)
            << c.what;
        EXPECT_EQ(Code(), c.error) << c.what;
        // The cash sum before, then the movement; a plain answer needs no
        // evidence read back.
        const std::uint8_t command = c.in ? 0x10 : 0x18;
        EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{0x21, command})) << c.what;
        // The last request is the movement itself, carrying the amount in four bytes, low byte
        // first: 1000 is 0x03E8, sent as E8 03 00 00. The direction is in the command, so cash out
        // carries the same positive amount.
        EXPECT_EQ(port.Last().data, (Bytes{0xE8, 0x03, 0x00, 0x00})) << c.what;
    }
}

} // namespace

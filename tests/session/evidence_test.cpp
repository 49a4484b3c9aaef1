// Nothing reads as done without proof, nothing done reads as failed: every
// operation that prints, moves money or closes a receipt, crossed with every
// kind of answer the register (or the line) may give, carried out or not.
// Cash in and out and the Z report are settled by the register's evidence
// (the cash sum, the Z-report counter); the payment by whether the register
// still has the receipt open; an item line by its answer alone.

#include <vector>

#include "SessionFixture.h"
#include "TavroPort.h"

using namespace Tavro;

namespace {

Bytes Le32(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

Reply Sum(std::uint32_t value)
{
    return Reply::Ok(Le32(value));
}

Reply Counter(std::uint16_t value)
{
    return Reply::Ok({static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

enum class Op { CashIn, CashOut, ZReport, Item, Payment };

const char* NameOf(Op op)
{
    switch (op) {
        case Op::CashIn: return "cash in";
        case Op::CashOut: return "cash out";
        case Op::ZReport: return "z report";
        case Op::Item: return "item";
        case Op::Payment: return "payment";
    }
    return "?";
}

std::uint8_t CommandOf(Op op)
{
    switch (op) {
        case Op::CashIn: return 0x10;
        case Op::CashOut: return 0x18;
        case Op::ZReport: return 0x0D;
        case Op::Item: return 0x12;
        case Op::Payment: return 0x14;
    }
    return 0;
}

// What the register (or the line) gives back to the operation.
enum class Class {
    Whole,     // a whole answer without error byte or status bits
    Refusal,   // an error byte alone: the register says it did not
    Ambiguous, // status bits, or an error byte with status bits
    LineFault, // lost, damaged, foreign, short, or an echo
};

struct AnswerKind {
    const char* name;
    Reply reply;
    Class kind;
    long error; // what the client sees when nothing proves it done
};

// The sequence byte 0xEE is never this request's (the sequence runs from 15
// on a fresh object), and EE + 12 is 0 modulo 256: the checksum is right.
const AnswerKind kAnswers[] = {
    {"whole", Reply::Ok(), Class::Whole, eTavroNoError},
    {"error alone", Reply::Error(16), Class::Refusal, eTavroCommandDenied},
    {"status alone", Reply::Flags(0x20), Class::Ambiguous, eTavroSessionTooLong},
    {"error with status", Reply::Error(2, 0x02), Class::Ambiguous, eTavroOutOfPaper},
    {"silence", Reply::Quiet(), Class::LineFault, eTavroNoAnswer},
    {"nak alone", Reply::Garbage({0x15}), Class::LineFault, eTavroProtocol},
    {"bad checksum",
     Reply::Garbage({0x06, 0x10, 0x02, 0x01, 0x12, 0x00, 0x00, 0x00, 0x01, 0x10, 0x03}),
     Class::LineFault, eTavroProtocol},
    {"foreign answer",
     Reply::Garbage({0x06, 0x10, 0x02, 0xEE, 0x12, 0x00, 0x00, 0x00, 0x00, 0x10, 0x03}),
     Class::LineFault, eTavroProtocol},
    {"cut short", Reply::Garbage({0x06, 0x10, 0x02, 0x0F}), Class::LineFault, eTavroProtocol},
    {"four bytes", Reply::Garbage({0x06, 0x10, 0x10, 0x03}), Class::LineFault, eTavroProtocol},
    {"frame without status bytes", Reply::Garbage({0x06, 0x10, 0x02, 0x00, 0x00, 0x00, 0x10, 0x03}),
     Class::LineFault, eTavroProtocol},
    {"echo of the request", Reply::Echoed(), Class::LineFault, eTavroProtocol},
};

struct Row {
    Op op;
    const AnswerKind* answer;
    bool done; // the register carried the operation out
};

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    for (Op op : {Op::CashIn, Op::CashOut, Op::ZReport, Op::Item, Op::Payment})
        for (const AnswerKind& answer : kAnswers)
            for (bool done : {true, false}) {
                // A whole answer is the register's word that it did it; an
                // error byte alone that it did not.
                if (answer.kind == Class::Whole && !done) continue;
                if (answer.kind == Class::Refusal && done) continue;
                // So is an item line's or a payment's whole answer with
                // status bits beside an error byte of 0.
                const bool ownWord = (op == Op::Item || op == Op::Payment) &&
                                     answer.kind == Class::Ambiguous && answer.reply.error == 0;
                if (ownWord && !done) continue;
                rows.push_back({op, &answer, done});
            }
    return rows;
}

// What the client must be told.
long Expected(const Row& row)
{
    switch (row.answer->kind) {
        case Class::Whole: return eTavroNoError;
        case Class::Refusal: return row.answer->error;
        case Class::Ambiguous:
            // The item line's and the payment's own whole answer without an
            // error byte is proof; an error byte with status bits is a
            // refusal for them, unless the payment closed the receipt.
            if (row.op == Op::Item || row.op == Op::Payment) {
                const bool errorByte = row.answer->reply.error != 0;
                if (!errorByte) return eTavroNoError;
                return row.op == Op::Payment && row.done ? eTavroNoError : row.answer->error;
            }
            return row.done ? eTavroNoError : row.answer->error;
        case Class::LineFault:
            // An item line cannot be proven: cancel and sell again.
            if (row.op == Op::Item) return row.answer->error;
            return row.done ? eTavroNoError : row.answer->error;
    }
    return -1;
}

class EvidenceTest : public SessionTest {};

TEST_F(EvidenceTest, DoneExactlyWhenTheRegisterDidIt)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(testing::Message() << NameOf(row.op) << ", " << row.answer->name << ", "
                                        << (row.done ? "carried out" : "not carried out"));
        FakeRegisterPort port;
        RegisterSession printer(port);
        ASSERT_TRUE(printer.Open(1).Succeeded());
        const std::uint8_t command = CommandOf(row.op);
        const Reply answer = row.done ? row.answer->reply.Done() : row.answer->reply;
        SessionResult result;
        switch (row.op) {
            case Op::CashIn:
            case Op::CashOut: {
                const bool in = row.op == Op::CashIn;
                port.Script(0x21, Sum(5000));
                port.Script(command, answer);
                port.Script(0x21, Sum(row.done ? (in ? 6000 : 4000) : 5000));
                result = in ? printer.CashIn(1000) : printer.CashOut(1000);
                break;
            }
            case Op::ZReport:
                port.Script(0x1C, Counter(5));
                port.Script(command, answer);
                port.Script(0x1C, Counter(row.done ? 6 : 5));
                result = printer.PrintZReport(0);
                break;
            case Op::Item:
                ASSERT_TRUE(printer.BeginReceipt().Succeeded());
                port.Script(command, answer);
                result = printer.PrintRecItem("Хлеб", 0, 4590, false, 2, 101);
                break;
            case Op::Payment:
                ASSERT_TRUE(printer.BeginReceipt().Succeeded());
                ASSERT_TRUE(printer.PrintRecItem("Хлеб", 0, 4590, false, 2, 101).Succeeded());
                port.Script(command, answer);
                result = printer.Payment(ptTavroCashPay, 0, "");
                break;
        }
        const long want = Expected(row);
        EXPECT_EQ(printer.ErrorCode(), want);
        EXPECT_EQ(result.Succeeded(), want == eTavroNoError);
        EXPECT_EQ(result.errorCode, want);
        // The session's receipt follows the register's.
        if (row.op == Op::Item || row.op == Op::Payment) {
            EXPECT_EQ(printer.ReceiptState() != rsNone, port.receiptOpen);
        }
        // Only a whole answer and a refusal stand without a second look.
        const bool lookedAgain =
            row.answer->kind == Class::Ambiguous || row.answer->kind == Class::LineFault;
        const std::vector<std::uint8_t> commands = port.Commands();
        const std::size_t after = commands.size() - 1;
        if (row.op == Op::CashIn || row.op == Op::CashOut || row.op == Op::ZReport) {
            const std::uint8_t evidence = row.op == Op::ZReport ? 0x1C : 0x21;
            EXPECT_EQ(commands.back() == evidence && commands[after - 1] == command, lookedAgain);
        }
    }
}

// After no answer, the first read of the evidence may meet the late answer
// of the request itself: the evidence is asked for again.
TEST_F(EvidenceTest, LateAnswerMetByTheFirstEvidenceRead)
{
    for (bool done : {true, false}) {
        SCOPED_TRACE(done ? "carried out" : "not carried out");
        FakeRegisterPort port;
        RegisterSession printer(port);
        ASSERT_TRUE(printer.Open(1).Succeeded());
        port.ClearRequests();
        port.Script(0x21, Sum(5000));
        port.Script(0x10, Reply::Quiet());
        port.Script(0x21, Reply::Garbage({0x06, 0x10, 0x02, 0xEE, 0x10, 0x10, 0x00, 0x00, 0x00,
                                          0x02, 0x10, 0x03}));
        port.Script(0x21, Sum(done ? 6000 : 5000));
        EXPECT_EQ(printer.CashIn(1000).Succeeded(), done);
        EXPECT_EQ(printer.ErrorCode(), done ? eTavroNoError : eTavroNoAnswer);
        EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{0x21, 0x10, 0x21, 0x21}));
    }
}

// The answer comes after the driver's byte wait ran out, and the register,
// still at work, answers each evidence read a moment after it: every read
// meets the answer of the request before it first (the late answer, then
// the previous read's), however loaded the line. The read passes over an
// earlier request's answer and takes its own, so the evidence settles it.
TEST_F(EvidenceTest, LateAnswerAheadOfEveryEvidenceRead)
{
    constexpr std::uint32_t kLate = kTavroByteTimeoutMs + 500;
    constexpr std::uint32_t kAtWork = 100;
    for (Op op : {Op::CashIn, Op::CashOut, Op::ZReport})
        for (bool done : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << NameOf(op) << ", " << (done ? "carried out" : "not carried out"));
            FakeRegisterPort port;
            RegisterSession printer(port);
            ASSERT_TRUE(printer.Open(1).Succeeded());
            port.ClearRequests();
            const std::uint8_t command = CommandOf(op);
            const Reply late = (done ? Reply::Ok().Done() : Reply::Error(16)).After(kLate);
            SessionResult result;
            if (op == Op::ZReport) {
                port.Script(0x1C, Counter(5));
                port.Script(command, late);
                for (int read = 0; read < 3; ++read)
                    port.Script(0x1C, Counter(done ? 6 : 5).After(kAtWork));
                result = printer.PrintZReport(0);
            } else {
                const bool in = op == Op::CashIn;
                port.Script(0x21, Sum(5000));
                port.Script(command, late);
                for (int read = 0; read < 3; ++read)
                    port.Script(0x21, Sum(done ? (in ? 6000 : 4000) : 5000).After(kAtWork));
                result = in ? printer.CashIn(1000) : printer.CashOut(1000);
            }
            EXPECT_EQ(result.Succeeded(), done);
            EXPECT_EQ(printer.ErrorCode(), done ? eTavroNoError : eTavroNoAnswer);
            // One read takes its own answer: the register is not asked again.
            const std::uint8_t evidence = op == Op::ZReport ? 0x1C : 0x21;
            EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{evidence, command, evidence}));
        }
}

// The same for a payment: the status read that follows it may meet its late
// answer first.
TEST_F(EvidenceTest, LateAnswerToAPaymentMetByTheStatusRead)
{
    OpenPrinter();
    ASSERT_TRUE(printer.BeginReceipt().Succeeded());
    ASSERT_TRUE(printer.PrintRecItem("Хлеб", 0, 4590, false, 2, 101).Succeeded());
    port.ClearRequests();
    port.Script(0x14, Reply::Quiet().Done());
    port.Script(0x00,
                Reply::Garbage({0x06, 0x10, 0x02, 0xEE, 0x14, 0x00, 0x00, 0x00, 0xFE, 0x10, 0x03}));
    EXPECT_TRUE(printer.Payment(ptTavroCashPay, 0, "").Succeeded());
    EXPECT_EQ(printer.ReceiptState(), rsNone);
    EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{0x14, 0x00, 0x00}));
}

// A register still at work may miss one read; one silent twice is not
// asked again and again.
TEST_F(EvidenceTest, SilentRegisterLeavesTheLineFault)
{
    OpenPrinter();
    port.Script(0x21, Sum(5000));
    port.Script(0x10, Reply::Quiet());
    port.Script(0x21, Reply::Quiet());
    port.Script(0x21, Reply::Quiet());
    EXPECT_FALSE(printer.CashIn(1000).Succeeded());
    EXPECT_EQ(Code(), eTavroNoAnswer);
    EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{0x21, 0x10, 0x21, 0x21}));

    port.ClearRequests();
    port.Script(0x21, Sum(5000));
    port.Script(0x10, Reply::Quiet());
    port.Script(0x21, Reply::Quiet());
    port.Script(0x21, Sum(6000));
    EXPECT_TRUE(printer.CashIn(1000).Succeeded());
    EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{0x21, 0x10, 0x21, 0x21}));
}

// Reads give their data whatever status bits come with them; the bits stay
// readable through the status byte.
TEST_F(EvidenceTest, ReadsReturnTheirDataBesideStatusBits)
{
    OpenPrinter();
    port.Script(0x21, Reply{Reply::Answer, 0x20, 0, Le32(123456), {}});
    long cash = 0;
    EXPECT_TRUE(printer.CashSum(cash).Succeeded());
    EXPECT_EQ(cash, 123456);
    EXPECT_EQ(printer.StatusByte(), 0x20);

    port.Script(0x1C, Reply{Reply::Answer, 0x02, 0, {0x12, 0x00}, {}});
    std::string number;
    EXPECT_TRUE(printer.ZReportNumber(number).Succeeded());
    EXPECT_EQ(number, "17");

    port.Script(0x01, Reply{Reply::Answer, 0x20, 0, {0x15, 0x08, 0x05}, {}});
    std::string date;
    EXPECT_TRUE(printer.Date(date).Succeeded());
    EXPECT_EQ(date, "15082005");
    EXPECT_EQ(Code(), eTavroNoError);
}

// A read answered short is not a value of 0: the register did not say.
TEST_F(EvidenceTest, ShortAnswersToReadsAreProtocolFaults)
{
    OpenPrinter();
    const Bytes shortAnswers[] = {{0x06, 0x10, 0x10, 0x03},
                                  {0x06, 0x10, 0x02, 0x00, 0x00, 0x00, 0x10, 0x03}};
    for (const Bytes& raw : shortAnswers) {
        port.Script(0x21, Reply::Garbage(raw));
        long cash = -1;
        EXPECT_FALSE(printer.CashSum(cash).Succeeded());
        EXPECT_EQ(Code(), eTavroProtocol);
        EXPECT_EQ(cash, -1); // written only on success
        port.Script(0x00, Reply::Garbage(raw));
        StatusRecord status;
        EXPECT_FALSE(printer.ReadStatus(status).Succeeded());
        EXPECT_EQ(Code(), eTavroProtocol);
    }
}

// Evidence is the whole sum: an answer with fewer than its four bytes does
// not settle a cash movement.
TEST_F(EvidenceTest, PartOfASumIsNoEvidence)
{
    OpenPrinter();
    port.Script(0x21, Sum(0x10000));
    port.Script(0x10, Reply::Quiet());
    port.Script(0x21, Reply::Ok({0x00, 0x00}));
    EXPECT_FALSE(printer.CashIn(0x10000).Succeeded());
    EXPECT_EQ(Code(), eTavroNoAnswer);
}

// The display and the drawer keep the short form: nothing of the
// register's state hangs on their answer.
TEST_F(EvidenceTest, DisplayAndDrawerTakeAShortAnswer)
{
    OpenPrinter();
    port.Script(0x1B, Reply::Garbage({0x06, 0x10, 0x10, 0x03}));
    EXPECT_TRUE(printer.DisplayLine("Итого", true, false).Succeeded());
    port.Script(0x1D, Reply::Garbage({0x06, 0x10, 0x02, 0x00, 0x00, 0x00, 0x10, 0x03}));
    EXPECT_TRUE(printer.OpenDrawer().Succeeded());
    port.Script(0x0E, Reply::Garbage({0x06, 0x10, 0x10, 0x03}));
    EXPECT_FALSE(printer.Feed().Succeeded());
    EXPECT_EQ(Code(), eTavroProtocol);
}

// Cancelling a receipt the register never opened (no line reached it):
// the register answers that no receipt is open, and the session's ends too.
TEST_F(EvidenceTest, CancelRightAfterBeginReceipt)
{
    OpenPrinter();
    ASSERT_TRUE(printer.BeginReceipt().Succeeded());
    port.Script(0x0F, Reply::Error(39));
    EXPECT_TRUE(printer.CancelReceipt().Succeeded());
    EXPECT_EQ(printer.ReceiptState(), rsNone);
    EXPECT_TRUE(printer.CashIn(100).Succeeded());

    // A refused cancel while the register keeps its receipt stays refused.
    ASSERT_TRUE(printer.BeginReceipt().Succeeded());
    ASSERT_TRUE(printer.PrintRecItem("Хлеб", 0, 4590, false, 2, 101).Succeeded());
    port.Script(0x0F, Reply::Error(2, 0x02));
    EXPECT_FALSE(printer.CancelReceipt().Succeeded());
    EXPECT_EQ(Code(), eTavroOutOfPaper);
    EXPECT_EQ(printer.ReceiptState(), rsSales);
    // Its answer lost, but the receipt is cancelled on the register.
    port.Script(0x0F, Reply::Quiet().Done());
    EXPECT_TRUE(printer.CancelReceipt().Succeeded());
    EXPECT_EQ(printer.ReceiptState(), rsNone);
}

} // namespace

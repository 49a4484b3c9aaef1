// What keeps a till safe: numbers the register would receive altered are
// refused before anything is sent, and a refusal is never reported as done
// (ambiguous answers of cash movements and Z reports, payments on a receipt
// the register never opened).

#include <climits>
#include <functional>

#include "PrinterFixture.h"

using namespace Tavro;

namespace {

// This is the text get_ErrorMessage must give for eTavroBadParam. Each row of kBadValues is
// checked against it, so a rewording in the object has to be repeated here.
const wchar_t* const kBadParamMessage = L"Недопустимое значение параметра функции.";

// Builds a string of nothing but the digit 1, so its length is the only thing wrong with it: a
// setter that checked just for digits would let 10000 of them through.
UniqueBstr Long(std::size_t characters)
{
    return Text(std::wstring(characters, L'1').c_str());
}

// One call that must be refused before anything is sent. The text in `what` serves only to name
// the row when an expectation fails.
struct BadValue {
    const char* what;
    TReceiptState receipt; // begun before the call
    // Gets the printer as a parameter because the test builds a new one for each row. The returned
    // HRESULT is compared with S_FALSE, the object's answer for a refusal.
    std::function<HRESULT(TFiscalPrinterImpl&)> call;
};

// Prints a sale line with a whole count. The fixed 0 is the argument that the "fractional count"
// row passes as -1, which is why that row calls PrintRecItem directly.
HRESULT Item(TFiscalPrinterImpl& p, long tax, long price, long count, long article)
{
    return p.PrintRecItem(Text(L"Сыр").get(), tax, price, 0, count, article);
}

// Takes its arguments in the same order as Item, so a refund row can be read against the sale row
// with the same bad value.
HRESULT Refund(TFiscalPrinterImpl& p, long tax, long price, long count, long article)
{
    return p.PrintRecRefund(Text(L"Сыр").get(), tax, price, 0, count, article);
}

// A null `from` or `to` is passed on as a null BSTR, which is how the "empty date" row is made.
// The last argument stays 0, the full report sent as command 0x1A.
HRESULT DateReport(TFiscalPrinterImpl& p, const wchar_t* from, const wchar_t* to, long pass = 0)
{
    // The temporary strings live until the end of this whole expression, so the raw pointers stay
    // valid during the call. Storing them in variables first would leave them pointing at freed
    // strings.
    return p.PrintZReportByDate(from ? Text(from).get() : nullptr, to ? Text(to).get() : nullptr,
                                pass, 0);
}

// Null stands for an empty BSTR, so one helper covers both the malformed times and the "time
// Empty" row.
HRESULT SetTime(TFiscalPrinterImpl& p, const wchar_t* text)
{
    return p.put_Time(text ? Text(text).get() : nullptr);
}

// Works as SetTime does. It also serves the leap day among the accepted edges, so it must not
// check the text itself.
HRESULT SetDate(TFiscalPrinterImpl& p, const wchar_t* text)
{
    return p.put_Date(text ? Text(text).get() : nullptr);
}

const BadValue kBadValues[] = {
    // Item lines: the register takes 24 bits of the count, one byte of the
    // tax group, and has no sign-and-magnitude form of -2^31.
    {"count 0", rsSales, [](TFiscalPrinterImpl& p) { return Item(p, 1, 100, 0, 1); }},
    {"count -1", rsSales, [](TFiscalPrinterImpl& p) { return Item(p, 1, 100, -1, 1); }},
    {"count 2^24", rsSales, [](TFiscalPrinterImpl& p) { return Item(p, 1, 100, 0x1000000, 1); }},
    {"count 2^24 + 1", rsSales,
     [](TFiscalPrinterImpl& p) { return Item(p, 1, 100, 0x1000001, 1); }},
    {"fractional count 2^24", rsSales,
     [](TFiscalPrinterImpl& p) {
         return p.PrintRecItem(Text(L"A").get(), 1, 100, -1, 0x1000000, 1);
     }},
    {"tax group 128", rsSales, [](TFiscalPrinterImpl& p) { return Item(p, 128, 100, 1, 1); }},
    {"tax group 257", rsSales, [](TFiscalPrinterImpl& p) { return Item(p, 257, 100, 1, 1); }},
    {"tax group -1", rsSales, [](TFiscalPrinterImpl& p) { return Item(p, -1, 100, 1, 1); }},
    {"tax group -2^31", rsSales,
     [](TFiscalPrinterImpl& p) { return Item(p, LONG_MIN, 100, 1, 1); }},
    {"price -2^31", rsSales, [](TFiscalPrinterImpl& p) { return Item(p, 1, LONG_MIN, 1, 1); }},
    {"article -1", rsSales, [](TFiscalPrinterImpl& p) { return Item(p, 1, 100, 1, -1); }},
    {"refund count 0", rsRefund, [](TFiscalPrinterImpl& p) { return Refund(p, 1, 100, 0, 1); }},
    {"refund tax group 128", rsRefund,
     [](TFiscalPrinterImpl& p) { return Refund(p, 128, 100, 1, 1); }},
    {"refund price -2^31", rsRefund,
     [](TFiscalPrinterImpl& p) { return Refund(p, 1, LONG_MIN, 1, 1); }},
    {"refund article -1", rsRefund, [](TFiscalPrinterImpl& p) { return Refund(p, 1, 100, 1, -1); }},
    // Discounts: a negative sum or value turns a discount into a surcharge.
    {"discount sum -1", rsSales,
     [](TFiscalPrinterImpl& p) { return p.PrintDiscount(Text(L"D").get(), 0, -1); }},
    {"discount sum -2^31", rsSales,
     [](TFiscalPrinterImpl& p) { return p.PrintDiscount(Text(L"D").get(), 0, LONG_MIN); }},
    {"discount tax group 128", rsSales,
     [](TFiscalPrinterImpl& p) { return p.PrintDiscount(Text(L"D").get(), 128, 100); }},
    {"discount ex value -1", rsSales,
     [](TFiscalPrinterImpl& p) { return p.PrintDiscountEx(dtTavroAbsRecDisc, -1, nullptr); }},
    {"surcharge ex value -2^31", rsRefund,
     [](TFiscalPrinterImpl& p) { return p.PrintDiscountEx(dtTavroRelItemAdd, LONG_MIN, nullptr); }},
    // Payments: bit 31 of the sum means "pay the rest"; two bits of the type go.
    {"payment sum -1 (True)", rsSales,
     [](TFiscalPrinterImpl& p) { return p.Payment(ptTavroCashPay, -1, nullptr); }},
    {"payment sum -2^31", rsSales,
     [](TFiscalPrinterImpl& p) { return p.Payment(ptTavroCashPay, LONG_MIN, nullptr); }},
    {"payment type 4", rsSales, [](TFiscalPrinterImpl& p) { return p.Payment(4, 100, nullptr); }},
    {"payment type 7", rsRefund, [](TFiscalPrinterImpl& p) { return p.Payment(7, 100, nullptr); }},
    {"payment type -1", rsSales, [](TFiscalPrinterImpl& p) { return p.Payment(-1, 100, nullptr); }},
    // Cash movements.
    {"cash in -1", rsNone, [](TFiscalPrinterImpl& p) { return p.CashIn(-1); }},
    {"cash in -2^31", rsNone, [](TFiscalPrinterImpl& p) { return p.CashIn(LONG_MIN); }},
    {"cash out -1", rsNone, [](TFiscalPrinterImpl& p) { return p.CashOut(-1); }},
    // Report passwords travel in 16 bits: -2^31 would match password 0.
    {"x report password -1", rsNone, [](TFiscalPrinterImpl& p) { return p.PrintXReport(-1); }},
    {"x report password 2^16", rsNone,
     [](TFiscalPrinterImpl& p) { return p.PrintXReport(0x10000); }},
    {"number report password 2^16", rsNone,
     [](TFiscalPrinterImpl& p) { return p.PrintZReportByNum(0, 1, 0x10000); }},
    {"date report password -1", rsNone,
     [](TFiscalPrinterImpl& p) { return DateReport(p, L"01012025", L"01022025", -1); }},
    {"z report password -2^31", rsNone,
     [](TFiscalPrinterImpl& p) { return p.PrintZReport(LONG_MIN); }},
    {"article z report password 2^16", rsNone,
     [](TFiscalPrinterImpl& p) { return p.PrintArtZReport(0x10000); }},
    {"article x report password -1", rsSales,
     [](TFiscalPrinterImpl& p) { return p.PrintArtXReport(-1); }},
    {"tax table programming password 2^16", rsNone,
     [](TFiscalPrinterImpl& p) { return p.SetTaxRates(0x10000, nullptr, 0, 5); }},
    // Cashier and password commands carry 8 bits of each password.
    {"cashier password 256", rsNone,
     [](TFiscalPrinterImpl& p) { return p.RegisterCashier(3, 256, Text(L"Иванов").get()); }},
    {"cashier password -1", rsNone,
     [](TFiscalPrinterImpl& p) { return p.RegisterCashier(3, -1, Text(L"Иванов").get()); }},
    {"cashier number 264", rsNone,
     [](TFiscalPrinterImpl& p) { return p.RegisterCashier(264, 0, Text(L"Иванов").get()); }},
    {"unregister password 256", rsNone,
     [](TFiscalPrinterImpl& p) { return p.UnregisterCashier(3, 256); }},
    {"old cashier password 256", rsSales,
     [](TFiscalPrinterImpl& p) { return p.ChangeCashierPassword(2, 256, 0); }},
    {"new cashier password -1", rsNone,
     [](TFiscalPrinterImpl& p) { return p.ChangeCashierPassword(2, 0, -1); }},
    {"cashier number -1", rsNone,
     [](TFiscalPrinterImpl& p) { return p.ChangeCashierPassword(-1, 0, 0); }},
    {"programming password -2^31", rsNone,
     [](TFiscalPrinterImpl& p) { return p.ChangeProgPass(LONG_MIN, 0); }},
    // The password change carries two hexadecimal digits of each password.
    {"report password 256", rsNone, [](TFiscalPrinterImpl& p) { return p.ChangeRepPass(0, 256); }},
    {"old report password 23100", rsNone,
     [](TFiscalPrinterImpl& p) { return p.ChangeRepPass(23100, 0); }},
    {"programming password 256", rsNone,
     [](TFiscalPrinterImpl& p) { return p.ChangeProgPass(256, 0); }},
    // Report dates: calendar dates of 2000..2099 as DDMMYYYY, in order.
    {"day 32", rsNone,
     [](TFiscalPrinterImpl& p) { return DateReport(p, L"32012025", L"01022025"); }},
    {"29 February of a common year", rsNone,
     [](TFiscalPrinterImpl& p) { return DateReport(p, L"01022025", L"29022025"); }},
    {"month 13", rsNone,
     [](TFiscalPrinterImpl& p) { return DateReport(p, L"01132025", L"01012026"); }},
    {"year 1999", rsNone,
     [](TFiscalPrinterImpl& p) { return DateReport(p, L"31121999", L"01012000"); }},
    {"year 2100", rsNone,
     [](TFiscalPrinterImpl& p) { return DateReport(p, L"01012099", L"01012100"); }},
    {"backwards range", rsNone,
     [](TFiscalPrinterImpl& p) { return DateReport(p, L"02012025", L"01012025"); }},
    {"backwards over a year", rsNone,
     [](TFiscalPrinterImpl& p) { return DateReport(p, L"01012026", L"31122025"); }},
    {"empty date", rsNone,
     [](TFiscalPrinterImpl& p) { return DateReport(p, nullptr, L"01012025"); }},
    {"date of letters", rsNone,
     [](TFiscalPrinterImpl& p) { return DateReport(p, L"01012025", L"ab012025"); }},
    {"date of six digits", rsNone,
     [](TFiscalPrinterImpl& p) { return DateReport(p, L"010125", L"010125"); }},
    {"date of nine digits", rsNone,
     [](TFiscalPrinterImpl& p) { return DateReport(p, L"01012025", L"010120250"); }},
    {"date report password 2^16", rsNone,
     [](TFiscalPrinterImpl& p) { return DateReport(p, L"01012025", L"01012025", 0x10000); }},
    // Report numbers: 16 bits each, in order.
    {"report number -1", rsNone,
     [](TFiscalPrinterImpl& p) { return p.PrintZReportByNum(-1, 5, 0); }},
    {"report number 2^16", rsNone,
     [](TFiscalPrinterImpl& p) { return p.PrintZReportByNum(1, 70000, 0); }},
    {"report numbers backwards", rsNone,
     [](TFiscalPrinterImpl& p) { return p.PrintZReportByNum(5, 1, 0); }},
    {"number report password -1", rsNone,
     [](TFiscalPrinterImpl& p) { return p.PrintZReportByNum(1, 5, -1); }},
    // The clock: HHMMSS of a time of day, DDMMYYYY of a date it can keep.
    {"time of letters", rsNone, [](TFiscalPrinterImpl& p) { return SetTime(p, L"abc"); }},
    {"time Empty", rsNone, [](TFiscalPrinterImpl& p) { return SetTime(p, nullptr); }},
    {"time of two digits", rsNone, [](TFiscalPrinterImpl& p) { return SetTime(p, L"12"); }},
    {"time with separators", rsNone, [](TFiscalPrinterImpl& p) { return SetTime(p, L"12:34:56"); }},
    {"hour 24", rsNone, [](TFiscalPrinterImpl& p) { return SetTime(p, L"240000"); }},
    {"minute 60", rsNone, [](TFiscalPrinterImpl& p) { return SetTime(p, L"126000"); }},
    {"second 60", rsNone, [](TFiscalPrinterImpl& p) { return SetTime(p, L"125960"); }},
    {"time of 10000 characters", rsNone,
     [](TFiscalPrinterImpl& p) { return p.put_Time(Long(10000).get()); }},
    {"date of letters", rsNone, [](TFiscalPrinterImpl& p) { return SetDate(p, L"abc"); }},
    {"date Empty", rsNone, [](TFiscalPrinterImpl& p) { return SetDate(p, nullptr); }},
    {"date 31 February", rsNone, [](TFiscalPrinterImpl& p) { return SetDate(p, L"31022024"); }},
    {"date of 1999", rsNone, [](TFiscalPrinterImpl& p) { return SetDate(p, L"01011999"); }},
    {"date of six digits", rsNone, [](TFiscalPrinterImpl& p) { return SetDate(p, L"010125"); }},
    {"date of 10000 characters", rsNone,
     [](TFiscalPrinterImpl& p) { return p.put_Date(Long(10000).get()); }},
};

// Brings the printer to the state a row asks for; rsNone matches neither branch and leaves it
// without a receipt. The return type has to be void because the ASSERT macros return from the
// function they stand in. A failed ASSERT therefore ends Begin only, and the caller goes on with
// the row.
void Begin(TFiscalPrinterImpl& printer, TReceiptState receipt)
{
    if (receipt == rsSales) {
        ASSERT_EQ(printer.BeginReceipt(), S_OK);
    }
    if (receipt == rsRefund) {
        ASSERT_EQ(printer.BeginRefundReceipt(), S_OK);
    }
}

// Runs each bad call on a printer that is open and in the right receipt state, then checks the
// refusal from four sides: the result, the error code and its message, the requests sent, and the
// receipt state.
TEST(BadValueTest, RefusedWithNothingSent)
{
    for (const BadValue& c : kBadValues) {
        // A new port and printer for each row keep an error or an open receipt from reaching the
        // next one. The port is declared first because the printer is built on it and must be
        // destroyed before it.
        FakeRegisterPort port;
        TFiscalPrinterImpl printer(port);
        ASSERT_EQ(printer.Open(1), S_OK);
        Begin(printer, c.receipt);
        // A line already on the receipt: a refusal must not lose it either.
        if (c.receipt == rsSales) {
            ASSERT_EQ(printer.PrintRecItem(Text(L"A").get(), 1, 100, 0, 1, 1), S_OK);
        }
        // Has to come after the opening, the receipt and its first line, so that what is counted
        // below belongs to the bad call alone.
        port.ClearRequests();
        EXPECT_EQ(c.call(printer), S_FALSE) << c.what;
        EXPECT_EQ(printer.LastError(), eTavroBadParam) << c.what;
        UniqueBstr message;
        ASSERT_EQ(printer.get_ErrorMessage(message.put()), S_OK);
        EXPECT_EQ(Wide(message.get()), kBadParamMessage) << c.what;
        // Stricter than looking for the row's own command: even a harmless query sent before the
        // refusal would fail here.
        EXPECT_TRUE(port.requests.empty()) << c.what << ": " << port.requests.size() << " sent";
        // A refused call neither closes the receipt in progress nor, in the rsNone rows, leaves
        // one begun.
        EXPECT_EQ(printer.ReceiptState(), c.receipt) << c.what;
    }
}

TEST(BadValueTest, ArticleOfTwoBytesBelowLevel1)
{
    FakeRegisterPort port;
    // Set before Open, so that the object opens on a register whose status carries no version.
    // That is the condition under which an article number has only two bytes.
    port.status.withVersion = false;
    TFiscalPrinterImpl printer(port);
    ASSERT_EQ(printer.Open(1), S_OK);
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    port.ClearRequests();
    // Only the low two bytes would go: article 1 would be registered.
    EXPECT_EQ(Item(printer, 1, 100, 1, 0x10001), S_FALSE);
    EXPECT_EQ(printer.LastError(), eTavroBadParam);
    EXPECT_TRUE(port.requests.empty());
    // The largest number that fits in two bytes still goes through, so the refusal above comes
    // from the width of the field and not from the register's level as such.
    EXPECT_EQ(Item(printer, 1, 100, 1, 0xFFFF), S_OK);
}

// The edges of each range still reach the register, as they are.
TEST(BadValueTest, EdgesOfTheRangesAreSent)
{
    struct Edge {
        const char* what;
        TReceiptState receipt;
        std::function<HRESULT(TFiscalPrinterImpl&)> call;
        std::uint8_t command;
        Bytes data; // empty: not compared
    };
    const Edge edges[] = {
        {"price -(2^31 - 1)", rsSales,
         [](TFiscalPrinterImpl& p) { return p.PrintRecItem(nullptr, 127, -0x7FFFFFFF, 0, 1, 0); },
         0x12, Bytes{0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0, 0}},
        {"payment of 2^31 - 1 by card", rsSales,
         [](TFiscalPrinterImpl& p) { return p.Payment(ptTavroCardPay, 0x7FFFFFFF, nullptr); }, 0x14,
         Bytes{0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}},
        {"discount of 0",
         rsSales,
         [](TFiscalPrinterImpl& p) { return p.PrintDiscount(nullptr, 0, 0); },
         0x12,
         {}},
        {"report password 255", rsNone, [](TFiscalPrinterImpl& p) { return p.PrintXReport(255); },
         0x09, Bytes{0xFF, 0x00}},
        // The register judges a report password the password change cannot
        // set: its service centre may have given it one.
        {"report password 256", rsNone, [](TFiscalPrinterImpl& p) { return p.PrintXReport(256); },
         0x09, Bytes{0x00, 0x01}},
        {"report password 23100", rsNone,
         [](TFiscalPrinterImpl& p) { return p.PrintXReport(23100); }, 0x09, Bytes{0x3C, 0x5A}},
        {"z report password 65535", rsNone,
         [](TFiscalPrinterImpl& p) { return p.PrintZReport(65535); }, 0x0D, Bytes{0xFF, 0xFF}},
        {"article z report password 4660", rsNone,
         [](TFiscalPrinterImpl& p) { return p.PrintArtZReport(0x1234); }, 0x07, Bytes{0x34, 0x12}},
        {"article x report password 300", rsNone,
         [](TFiscalPrinterImpl& p) { return p.PrintArtXReport(300); }, 0x0A, Bytes{0x2C, 0x01}},
        {"date report password 256", rsNone,
         [](TFiscalPrinterImpl& p) { return DateReport(p, L"01012025", L"01022025", 256); }, 0x1A,
         Bytes{0x00, 0x01, 0x01, 0x01, 0x25, 0x01, 0x02, 0x25}},
        {"number report password 65535", rsNone,
         [](TFiscalPrinterImpl& p) { return p.PrintZReportByNum(0, 1, 65535); }, 0x1F,
         Bytes{0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
        {"cashier 255 with password 255", rsNone,
         [](TFiscalPrinterImpl& p) { return p.UnregisterCashier(255, 255); }, 0x06,
         Bytes{0x0F, 0x0F, 0xFF, 0x00}},
        {"one-day report on the last day", rsNone,
         [](TFiscalPrinterImpl& p) { return DateReport(p, L"31122099", L"31122099"); }, 0x1A,
         Bytes{0x00, 0x00, 0x31, 0x12, 0x99, 0x31, 0x12, 0x99}},
        {"a leap day", rsNone, [](TFiscalPrinterImpl& p) { return SetDate(p, L"29022000"); }, 0x02,
         Bytes{0x29, 0x02, 0x00}},
    };
    for (const Edge& e : edges) {
        FakeRegisterPort port;
        TFiscalPrinterImpl printer(port);
        ASSERT_EQ(printer.Open(1), S_OK);
        Begin(printer, e.receipt);
        if (e.receipt == rsSales && e.command == 0x14) {
            ASSERT_EQ(printer.PrintRecItem(nullptr, 1, 100, 0, 1, 0), S_OK);
        }
        port.ClearRequests();
        EXPECT_EQ(e.call(printer), S_OK) << e.what;
        bool sent = false;
        for (const Request& r : port.requests) {
            if (r.command != e.command) continue;
            sent = true;
            if (!e.data.empty()) {
                EXPECT_EQ(r.data, e.data) << e.what;
            }
        }
        EXPECT_TRUE(sent) << e.what;
    }
}

// ---- Ambiguous answers: an error byte with status bits ---------------------

Bytes Le32(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// An answer to the cash sum query (0x21) without an error byte. The status argument adds status
// bits to it, for the row where the paper bit is set in every answer and the sum must still be
// believed.
Reply Sum(std::uint32_t value, std::uint8_t status = 0)
{
    return Reply{Reply::Answer, status, 0, Le32(value), {}};
}

// An answer to the Z-report counter query (0x1C): two bytes, low one first, so 5 becomes 05 00.
Reply Counter(std::uint16_t value)
{
    return Reply::Ok({static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

// An error byte and a status bit in one answer. This is the combination that JudgeDriverResult
// records in replyErrorWithStatus, and it leaves open whether the operation was carried out.
const Reply kPaperOut = Reply::Error(2, 0x02);

// Selects three things in the test: the member called, the command whose answer is scripted, and
// the query that supplies the evidence.
enum class Operation { CashIn, CashOut, ZReport };

// A row is a short conversation: evidence, operation, evidence again. The operation counts as done
// despite an unclear answer only if the two pieces of evidence differ in the right direction.
struct Ambiguous {
    const char* what;
    Operation operation;
    Reply before; // the evidence before: cash sum, or Z-report counter
    Reply answer; // the register's answer to the operation
    Reply after;  // the evidence read back
    HRESULT result;
    long error;
    // The exact sequence of commands. It shows whether the evidence was read back at all, which
    // the result alone can't tell.
    std::vector<std::uint8_t> commands;
};

// The test moves 1000 each time. A cash in that takes the sum from 5000 to 6000 is done and clears
// the error; if the sum stays at 5000, the error of the operation's own answer is reported. For a
// cash out 5000 to 4000 is done, while 6000 is not: a change alone proves nothing. A Z report is
// done when the counter goes from 5 to 6. Without a first value there is nothing to compare, so no
// second query is sent. In the plain rows the last reply is never used, and reading it would show
// up in `commands`.
const Ambiguous kAmbiguous[] = {
    {"cash in that moved the sum",
     Operation::CashIn,
     Sum(5000),
     kPaperOut,
     Sum(6000),
     S_OK,
     0,
     {0x21, 0x10, 0x21}},
    {"cash in refused for paper",
     Operation::CashIn,
     Sum(5000),
     kPaperOut,
     Sum(5000),
     S_FALSE,
     eTavroOutOfPaper,
     {0x21, 0x10, 0x21}},
    {"cash in, every answer with the paper bit",
     Operation::CashIn,
     Sum(5000, 0x02),
     kPaperOut,
     Sum(6000, 0x02),
     S_OK,
     0,
     {0x21, 0x10, 0x21}},
    {"cash in, sum before unknown",
     Operation::CashIn,
     Reply::Quiet(),
     kPaperOut,
     Sum(6000),
     S_FALSE,
     eTavroOutOfPaper,
     {0x21, 0x10}},
    // Asked again: silent once, then no sum in the answers.
    {"cash in, sum after unknown",
     Operation::CashIn,
     Sum(5000),
     kPaperOut,
     Reply::Quiet(),
     S_FALSE,
     eTavroOutOfPaper,
     {0x21, 0x10, 0x21, 0x21, 0x21}},
    {"cash in, sum after refused",
     Operation::CashIn,
     Sum(5000),
     kPaperOut,
     Reply::Error(1),
     S_FALSE,
     eTavroOutOfPaper,
     {0x21, 0x10, 0x21}},
    {"cash out that moved the sum",
     Operation::CashOut,
     Sum(5000),
     Reply::Error(35, 0x01),
     Sum(4000),
     S_OK,
     0,
     {0x21, 0x18, 0x21}},
    {"cash out, sum moved the other way",
     Operation::CashOut,
     Sum(5000),
     kPaperOut,
     Sum(6000),
     S_FALSE,
     eTavroOutOfPaper,
     {0x21, 0x18, 0x21}},
    {"cash out refused",
     Operation::CashOut,
     Sum(5000),
     Reply::Error(35, 0x01),
     Sum(5000),
     S_FALSE,
     eTavroMoneyUnderflow,
     {0x21, 0x18, 0x21}},
    {"z report that closed the day",
     Operation::ZReport,
     Counter(5),
     kPaperOut,
     Counter(6),
     S_OK,
     0,
     {0x1C, 0x0D, 0x1C}},
    {"z report refused for paper",
     Operation::ZReport,
     Counter(5),
     kPaperOut,
     Counter(5),
     S_FALSE,
     eTavroOutOfPaper,
     {0x1C, 0x0D, 0x1C}},
    {"z report, counter before unknown",
     Operation::ZReport,
     Reply::Quiet(),
     Reply::Error(41, 0x20),
     Counter(6),
     S_FALSE,
     eTavroZReport,
     {0x1C, 0x0D}},
    // Plain answers are judged as they stand: no evidence read back.
    {"cash in done", Operation::CashIn, Sum(5000), Reply::Ok(), Sum(0), S_OK, 0, {0x21, 0x10}},
    {"cash out, error byte alone",
     Operation::CashOut,
     Sum(5000),
     Reply::Error(35),
     Sum(0),
     S_FALSE,
     eTavroMoneyUnderflow,
     {0x21, 0x18}},
    {"z report done",
     Operation::ZReport,
     Counter(5),
     Reply::Ok(),
     Counter(0),
     S_OK,
     0,
     {0x1C, 0x0D}},
    // Status bits alone say the register's state, not whether it did it.
    {"z report, status bits alone",
     Operation::ZReport,
     Counter(5),
     Reply::Flags(0x02),
     Counter(5),
     S_FALSE,
     eTavroOutOfPaper,
     {0x1C, 0x0D, 0x1C}},
    {"z report, status bits alone, day closed",
     Operation::ZReport,
     Counter(5),
     Reply::Flags(0x20),
     Counter(6),
     S_OK,
     0,
     {0x1C, 0x0D, 0x1C}},
};

// Holds the rule in both directions: money that moved must not be reported as refused, as a
// cashier would then enter it twice, and a refusal must not be reported as done.
TEST(AmbiguousAnswerTest, DoneOnlyWhenTheRegisterMoved)
{
    for (const Ambiguous& c : kAmbiguous) {
        FakeRegisterPort port;
        TFiscalPrinterImpl printer(port);
        ASSERT_EQ(printer.Open(1), S_OK);
        port.ClearRequests();
        // Both cash movements are judged by the cash sum (0x21) and the Z report by its counter
        // (0x1C), so the evidence needs only two cases where the command needs three.
        const std::uint8_t command = c.operation == Operation::CashIn    ? 0x10
                                     : c.operation == Operation::CashOut ? 0x18
                                                                         : 0x0D;
        const std::uint8_t evidence = c.operation == Operation::ZReport ? 0x1C : 0x21;
        // The order of these calls matters: both evidence replies are queued under the same
        // command, and the one scripted first answers the first query.
        port.Script(evidence, c.before);
        port.Script(command, c.answer);
        port.Script(evidence, c.after);
        // The amount of 1000 belongs to the sums in the table; changing it here means changing the
        // rows as well.
        const HRESULT result = c.operation == Operation::CashIn    ? printer.CashIn(1000)
                               : c.operation == Operation::CashOut ? printer.CashOut(1000)
                                                                   : printer.PrintZReport(0);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(printer.LastError(), c.error) << c.what;
        EXPECT_EQ(port.Commands(), c.commands) << c.what;
        // The expectations above don't stop the test, so the list may be empty here and indexing
        // it must be guarded. The bytes are compared because a scripted reply is chosen by command
        // alone: a query for the wrong data would get the same counter back.
        if (c.operation == Operation::ZReport && !port.requests.empty()) {
            EXPECT_EQ(port.requests[0].data, (Bytes{0x37, 0x00, 0x10, 0x02})) << c.what;
        }
    }
}

// ---- Payments on a receipt the register never opened -----------------------

TEST(PaymentTest, DoneOnlyOnAReceiptTheRegisterHadOpen)
{
    // Both flags say whether the register accepted something on this receipt before the payment,
    // which is what decides if a refused payment may count as done.
    struct Case {
        const char* what;
        bool line;    // an item line accepted before the payment
        bool comment; // a comment accepted before the payment
        Reply answer; // to the payment; the register then has no receipt
        HRESULT result;
        long error;
    };
    // After each of these refusals the register has no receipt open, which alone could mean that
    // the payment closed it. That reading holds only if something had opened the receipt there:
    // error 43 after a line or a comment gives S_OK, and without either eTavroNoCharge. Error 39
    // says outright that there was no receipt, so it stays a failure even after an accepted line.
    const Case cases[] = {
        {"no line: the register has no receipt", false, false, Reply::Error(39), S_FALSE,
         eTavroRecNotOpened},
        {"no line, another refusal", false, false, Reply::Error(43), S_FALSE, eTavroNoCharge},
        {"a line, and the register says no receipt", true, false, Reply::Error(39), S_FALSE,
         eTavroRecNotOpened},
        {"a line, refused but closed", true, false, Reply::Error(43), S_OK, 0},
        {"a comment opens the receipt too", false, true, Reply::Error(43), S_OK, 0},
    };
    for (const Case& c : cases) {
        FakeRegisterPort port;
        TFiscalPrinterImpl printer(port);
        ASSERT_EQ(printer.Open(1), S_OK);
        ASSERT_EQ(printer.BeginReceipt(), S_OK);
        if (c.line) {
            ASSERT_EQ(printer.PrintRecItem(Text(L"A").get(), 1, 100, 0, 1, 1), S_OK);
        }
        if (c.comment) {
            ASSERT_EQ(printer.SetComment(Text(L"Спасибо").get()), S_OK);
        }
        // Must follow the line and the comment: they are sent to a register that takes them, and
        // only from here on does it show no open receipt.
        port.receiptOpen = false;
        port.Script(0x14, c.answer);
        // Drops the recorded requests but not the scripted reply, so it may stand after Script.
        port.ClearRequests();
        EXPECT_EQ(printer.Payment(ptTavroCashPay, 500, nullptr), c.result) << c.what;
        EXPECT_EQ(printer.LastError(), c.error) << c.what;
        // One payment and one status query: a sale needs no more.
        EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{0x14, 0x00})) << c.what;
        // The object follows the register, which has no receipt open.
        EXPECT_EQ(printer.ReceiptState(), rsNone) << c.what;
    }
}

// What the object remembers about an accepted line must end with its receipt. If it carried over,
// the refused payment on the second receipt would be taken for a completed sale.
TEST(PaymentTest, ANewReceiptStartsWithoutTheRegistersReceipt)
{
    FakeRegisterPort port;
    TFiscalPrinterImpl printer(port);
    ASSERT_EQ(printer.Open(1), S_OK);
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    ASSERT_EQ(printer.PrintRecItem(Text(L"A").get(), 1, 100, 0, 1, 1), S_OK);
    // Closes the first receipt in the normal way; the ASSERT that follows makes sure of it, since
    // the rest of the test means nothing if that receipt is still open.
    ASSERT_EQ(printer.Payment(ptTavroCashPay, 0, nullptr), S_OK);
    ASSERT_EQ(printer.ReceiptState(), rsNone);
    // The line of the last receipt does not count for the next one.
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    // The same answer that counts as done in the row "a line, refused but closed". The only
    // difference is that the new receipt has no line yet, so the refusal has to stand.
    port.Script(0x14, Reply::Error(43));
    EXPECT_EQ(printer.Payment(ptTavroCashPay, 500, nullptr), S_FALSE);
    EXPECT_EQ(printer.LastError(), eTavroNoCharge);
}

} // namespace

// Reports, cashiers and passwords, display, drawer, texts and mode switches:
// the request each member sends.

#include "PrinterFixture.h"

using namespace Tavro;

namespace {

// One call and the whole request it must send. `data` is compared in every row, so an empty list
// means a command without data, not an unchecked one.
struct Sent {
    const char* what;
    std::function<HRESULT(TFiscalPrinterImpl&)> call;
    std::uint8_t command;
    Bytes data;
};

// The lambdas call this when they run, not when the table is built. Each call adds one string and
// hands out its raw pointer, which stays usable because `keep` is never emptied.
BSTR Arg(const wchar_t* text)
{
    // Kept alive for the whole test program; the table refers to them.
    static std::vector<UniqueBstr> keep;
    keep.push_back(Text(text));
    return keep.back().get();
}

// Must stand above kRequests: the table copies it while it is being initialised, and objects in
// one file are initialised in the order they are defined.
const std::string kItogoOem = "\x88\x92\x8E\x83\x8E"; // ИТОГО in 866

// Takes the head by value, so it can append to its own copy. The characters become bytes
// unchanged, including those above 0x7F.
Bytes Concat(Bytes head, const std::string& text)
{
    head.insert(head.end(), text.begin(), text.end());
    return head;
}

// Passwords in the cashier and password commands go as two halves, low one first: 0x34 becomes 04
// 03. In command 0x05 the third byte says whose password changes: the cashier's number, 8 for
// programming or 9 for reports. Report passwords go as two whole bytes instead, so 0xA5 becomes A5
// 00. Names and display lines are cut to fit: 17 letters to 15 and 25 to 20.
const Sent kRequests[] = {
    {"PrintXReport",
     [](TFiscalPrinterImpl& p) { return p.PrintXReport(0xA5); },
     0x09,
     {0xA5, 0x00}},
    {"PrintArtZReport",
     [](TFiscalPrinterImpl& p) { return p.PrintArtZReport(7); },
     0x07,
     {0x07, 0x00}},
    {"PrintArtXReport",
     [](TFiscalPrinterImpl& p) { return p.PrintArtXReport(7); },
     0x0A,
     {0x07, 0x00}},
    {"PrintVersion", [](TFiscalPrinterImpl& p) { return p.PrintVersion(); }, 0x20, {}},
    {"full date report",
     [](TFiscalPrinterImpl& p) {
         // The last argument chooses the form: 0 gives the full report, command 0x1A, and the two
         // rows below give the short one, 0x11.
         return p.PrintZReportByDate(Arg(L"01082005"), Arg(L"31122026"), 1, 0);
     },
     0x1A,
     {0x01, 0x00, 0x01, 0x08, 0x05, 0x31, 0x12, 0x26}},
    {"short date report, 1 counts",
     [](TFiscalPrinterImpl& p) {
         // Here 1 counts as true just as -1 does, unlike in DisplayLine, where 1 neither selects
         // the header line nor aligns to the right. The range also starts and ends on the same
         // day, which is allowed.
         return p.PrintZReportByDate(Arg(L"01082005"), Arg(L"01082005"), 1, 1);
     },
     0x11,
     {0x01, 0x00, 0x01, 0x08, 0x05, 0x01, 0x08, 0x05}},
    {"short date report, -1, a leap day",
     [](TFiscalPrinterImpl& p) {
         // The first date has the larger day number, 29 against 1, yet the range is in order: the
         // dates must be compared by year and month before the day.
         return p.PrintZReportByDate(Arg(L"29022024"), Arg(L"01032024"), 1, -1);
     },
     0x11,
     {0x01, 0x00, 0x29, 0x02, 0x24, 0x01, 0x03, 0x24}},
    {"number report, the widest range",
     [](TFiscalPrinterImpl& p) { return p.PrintZReportByNum(0, 65535, 255); },
     0x1F,
     {0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF}},
    {"RegisterCashier",
     [](TFiscalPrinterImpl& p) { return p.RegisterCashier(3, 0xFF, Arg(L"ИТОГО")); }, 0x06,
     Concat({0x0F, 0x0F, 0x03, 0x05}, kItogoOem)},
    {"RegisterCashier long name",
     [](TFiscalPrinterImpl& p) { return p.RegisterCashier(2, 5, Arg(L"ABCDEFGHIJKLMNOPQ")); }, 0x06,
     Concat({0x05, 0x00, 0x02, 0x0F}, "ABCDEFGHIJKLMNO")},
    {"UnregisterCashier",
     [](TFiscalPrinterImpl& p) { return p.UnregisterCashier(3, 5); },
     0x06,
     {0x05, 0x00, 0x03, 0x00}},
    {"ChangeCashierPassword",
     [](TFiscalPrinterImpl& p) { return p.ChangeCashierPassword(2, 0x34, 0x56); },
     0x05,
     {0x04, 0x03, 0x02, 0x06, 0x05}},
    {"ChangeProgPass",
     [](TFiscalPrinterImpl& p) { return p.ChangeProgPass(0x12, 0x34); },
     0x05,
     {0x02, 0x01, 0x08, 0x04, 0x03}},
    {"ChangeRepPass",
     [](TFiscalPrinterImpl& p) { return p.ChangeRepPass(0x12, 0x34); },
     0x05,
     {0x02, 0x01, 0x09, 0x04, 0x03}},
    {"DisplayLine right", [](TFiscalPrinterImpl& p) { return p.DisplayLine(Arg(L"ИТОГО"), 0, -1); },
     0x1B, Concat({0x01, 20}, std::string(15, ' ') + kItogoOem)},
    {"DisplayLine 1 is not true",
     [](TFiscalPrinterImpl& p) { return p.DisplayLine(Arg(L"AB"), 1, 1); },
     0x1B,
     {0x01, 0x02, 'A', 'B'}},
    {"DisplayLine header, cut",
     [](TFiscalPrinterImpl& p) { return p.DisplayLine(Arg(L"ABCDEFGHIJKLMNOPQRSTUVWXY"), -1, 0); },
     0x1B, Concat({0x00, 20}, "ABCDEFGHIJKLMNOPQRST")},
    {"OpenDrawer", [](TFiscalPrinterImpl& p) { return p.OpenDrawer(); }, 0x1D, {}},
    {"Feed", [](TFiscalPrinterImpl& p) { return p.Feed(); }, 0x0E, {}},
    {"HeadText 36",
     [](TFiscalPrinterImpl& p) { return p.put_HeadText(Arg(std::wstring(36, L'h').c_str())); },
     0x17, Concat({0x00, 36}, std::string(36, 'h'))},
    {"BottomText",
     [](TFiscalPrinterImpl& p) { return p.put_BottomText(Arg(L"bye")); },
     0x17,
     {0x01, 0x03, 'b', 'y', 'e'}},
    {"ToggleNonFiscPrinting",
     [](TFiscalPrinterImpl& p) { return p.ToggleNonFiscPrinting(); },
     0x0C,
     {}},
    {"ToggleOnlineMode", [](TFiscalPrinterImpl& p) { return p.ToggleOnlineMode(); }, 0x24, {}},
    {"ToggleRecSumDisplay",
     [](TFiscalPrinterImpl& p) { return p.ToggleRecSumDisplay(); },
     0x25,
     {}},
};

// All rows share one open printer, so a new row must leave it without a receipt and ready for the
// next call.
TEST_F(PrinterTest, EachMemberSendsItsRequest)
{
    OpenPrinter();
    for (const Sent& s : kRequests) {
        port.ClearRequests();
        EXPECT_EQ(s.call(printer), S_OK) << s.what;
        EXPECT_EQ(Code(), 0) << s.what;
        // An ASSERT, because the lines below read the last request and need one to exist. It also
        // holds each member to exactly one request, with no extra query around it.
        ASSERT_EQ(port.requests.size(), 1u) << s.what;
        EXPECT_EQ(port.Last().command, s.command) << s.what;
        EXPECT_EQ(port.Last().data, s.data) << s.what;
    }
}

// These texts are refused when too long, not cut as cashier names and display lines are.
TEST_F(PrinterTest, TooLongReceiptTextIsRefused)
{
    OpenPrinter();
    for (bool header : {true, false}) {
        // One character over the 36 that the "HeadText 36" row sends successfully, so the two
        // tests together fix the limit.
        const UniqueBstr text = Text(std::wstring(37, L'x').c_str());
        EXPECT_EQ(header ? printer.put_HeadText(text.get()) : printer.put_BottomText(text.get()),
                  S_FALSE);
        EXPECT_EQ(Code(), eTavroStringTooLong);
        EXPECT_EQ(Message(), L"Фискальному регистратору передана слишком длинная строка.");
    }
    EXPECT_TRUE(port.requests.empty());
}

TEST_F(PrinterTest, WrongPasswordIsReported)
{
    OpenPrinter();
    // Error byte 21 becomes the wrong password error; byte 44, scripted below for a password
    // change, is reported as a denied command instead.
    port.Script(0x09, Reply::Error(21));
    EXPECT_EQ(printer.PrintXReport(1), S_FALSE);
    EXPECT_EQ(Code(), eTavroWrongPass);
    EXPECT_EQ(Message(), L"Неверный пароль.");
    port.Script(0x05, Reply::Error(44));
    EXPECT_EQ(printer.ChangeProgPass(1, 2), S_FALSE);
    EXPECT_EQ(Code(), eTavroCommandDenied);
}

TEST_F(PrinterTest, ZReport)
{
    OpenPrinter();
    // The Z-report counter before, then the report with its password.
    EXPECT_EQ(printer.PrintZReport(7), S_OK);
    EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{0x1C, 0x0D}));
    EXPECT_EQ(port.Last().data, (Bytes{0x07, 0x00}));
    // An error byte without status bits is a clear refusal, so it is reported as it stands. The
    // silent register further down must likewise end as a failure and not as a closed day.
    port.Script(0x0D, Reply::Error(41));
    EXPECT_EQ(printer.PrintZReport(0), S_FALSE);
    EXPECT_EQ(Code(), eTavroZReport);
    port.Script(0x0D, Reply::Quiet());
    EXPECT_EQ(printer.PrintZReport(0), S_FALSE);
    EXPECT_EQ(Code(), eTavroNoAnswer);
}

TEST_F(PrinterTest, InsideAReceipt)
{
    OpenPrinter();
    // Sends nothing by itself: the list of commands checked below holds only the two calls that
    // follow.
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    // An article X report and password changes reach the register...
    EXPECT_EQ(printer.PrintArtXReport(0), S_OK);
    EXPECT_EQ(printer.ChangeCashierPassword(1, 2, 3), S_OK);
    EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{0x0A, 0x05}));
    // ...an article Z report and cashier changes do not.
    EXPECT_EQ(printer.PrintArtZReport(0), S_FALSE);
    EXPECT_EQ(Code(), eTavroRecOpened);
    EXPECT_EQ(printer.RegisterCashier(1, 2, nullptr), S_FALSE);
    EXPECT_EQ(Code(), eTavroRecOpened);
    // Still the two requests from before, so both refusals were made by the object without asking
    // the register.
    EXPECT_EQ(port.requests.size(), 2u);
}

TEST_F(PrinterTest, SwitchesAtLevel0)
{
    OpenAtLevel0();
    // Succeeds at level 0 although nothing is sent, as the empty request list below shows. The
    // other two calls need a higher level and are refused with eTavroBadVersion.
    EXPECT_EQ(printer.ToggleRecSumDisplay(), S_OK);
    EXPECT_EQ(Code(), 0);
    EXPECT_EQ(printer.ToggleOnlineMode(), S_FALSE);
    EXPECT_EQ(Code(), eTavroBadVersion);
    EXPECT_EQ(printer.PrintArtXReport(0), S_FALSE);
    EXPECT_EQ(Code(), eTavroBadVersion);
    EXPECT_TRUE(port.requests.empty());
    // The switches' state is read from the status.
    port.status.s0 = 0x80;
    // Starts as -1, which is VARIANT_TRUE, so the check below passes only if the getter really
    // writes its answer.
    VARIANT_BOOL enabled = -1;
    EXPECT_EQ(printer.get_RecSumDisplayEnabled(&enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_FALSE);
}

TEST_F(PrinterTest, DisplayFaultIsReported)
{
    OpenPrinter();
    // A status bit with no error byte is enough to fail an ordinary command; only a status query
    // lets such bits pass.
    port.Script(0x1B, Reply::Flags(0x10));
    EXPECT_EQ(printer.DisplayLine(Text(L"x").get(), 0, 0), S_FALSE);
    EXPECT_EQ(Code(), eTavroDisplayError);
}

} // namespace

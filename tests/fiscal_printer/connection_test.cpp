// Opening and closing, status properties, counters and the clock.

#include <functional>

#include "PrinterFixture.h"

using namespace Tavro;

namespace {

// sfTavroOutOfPaper of the status byte.
constexpr std::uint8_t kPaperOutBit = 0x02;

// A receipt that an earlier session left open on the register.
TEST_F(SimPrinterTest, OpenReadsStatusOnceAndCancelsALeftOverReceipt)
{
    {
        // The inner scope ends this object without a Close call; the check after it shows that the
        // receipt outlives the object on the register.
        TFiscalPrinterImpl earlier(port);
        ASSERT_EQ(earlier.Open(3), S_OK);
        ASSERT_EQ(earlier.BeginReceipt(), S_OK);
        ASSERT_EQ(earlier.PrintRecItem(Text(L"A").get(), 1, 100, 0, 1, 1), S_OK);
    }
    ASSERT_TRUE(port.ReceiptOpen());
    port.ClearRequests();
    ASSERT_EQ(printer.Open(3), S_OK);
    // One status query finds the open receipt, and the cancel (0x0F) follows from it.
    EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{0x00, 0x0F}));
    EXPECT_FALSE(port.ReceiptOpen());
    EXPECT_EQ(printer.ReceiptState(), rsNone);
    VARIANT_BOOL opened = 0;
    EXPECT_EQ(printer.get_IsOpened(&opened), S_OK);
    EXPECT_EQ(opened, VARIANT_TRUE);
    EXPECT_EQ(Code(), 0);
}

TEST_F(PrinterTest, OpenArguments)
{
    struct Case {
        long port, baud;
        std::uint8_t device;
        std::uint32_t rate;
    };
    // Port 259 is 0x103, and its low byte gives device 3.
    const Case cases[] = {
        {3, 9600, 3, 9600}, {3, 19200, 3, 19200}, {259, 9600, 3, 9600}, {12, 38400, 12, 38400}};
    for (const Case& c : cases) {
        FakeRegisterPort line;
        TFiscalPrinterImpl p(line);
        // Open takes no rate, so the 9600 cases sent through it also pin down its default.
        ASSERT_EQ(c.baud == 9600 ? p.Open(c.port) : p.OpenEx(c.port, c.baud), S_OK);
        EXPECT_EQ(line.openedPorts, (std::vector<std::uint8_t>{c.device})) << c.port;
        EXPECT_EQ(line.baudRates, (std::vector<std::uint32_t>{c.rate})) << c.port;
        // Without a receipt on the register no cancel is sent.
        EXPECT_EQ(line.Commands(), (std::vector<std::uint8_t>{0x00}));
    }
}

TEST_F(PrinterTest, OpenTwiceLeavesTheConnection)
{
    OpenPrinter();
    // The refusal comes before the port layer is asked, as the single entry in openedPorts shows,
    // and the Feed below proves that the first connection still works.
    EXPECT_EQ(printer.OpenEx(4, 9600), S_FALSE);
    EXPECT_EQ(Code(), eTavroConnected);
    EXPECT_EQ(port.openedPorts.size(), 1u);
    EXPECT_EQ(printer.Feed(), S_OK);
}

TEST_F(PrinterTest, FailedOpens)
{
    // closes tells how far the opening got: 0 when there was no line to close, 1 when a line was
    // opened and had to be given back after a later step failed.
    struct Case {
        const char* what;
        std::function<void(FakeRegisterPort&)> arrange;
        long error;
        int closes;
    };
    const Case cases[] = {
        {"port refused", [](FakeRegisterPort& p) { p.refuseOpen = true; }, eTavroPortOpenError, 0},
        {"settings refused", [](FakeRegisterPort& p) { p.refuseSetup = true; }, eTavroPortOpenError,
         1},
        {"silent register", [](FakeRegisterPort& p) { p.silent = true; }, eTavroNoAnswer, 1},
        {"cancel refused",
         [](FakeRegisterPort& p) {
             // Makes the default status answer carry the receipt bit 0x40; without it Open would
             // send no cancel and the scripted error would stay unused.
             p.receiptOpen = true;
             p.Script(0x0F, Reply::Error(16));
         },
         eTavroCommandDenied, 1},
        {"cancel lost",
         [](FakeRegisterPort& p) {
             // The status query is answered as usual and only the cancel gets no reply, unlike the
             // silent register above, which fails at the first query.
             p.receiptOpen = true;
             p.Script(0x0F, Reply::Quiet());
         },
         eTavroNoAnswer, 1},
        // Paper is no reason to keep the till out, but a cancel the
        // register refuses for another reason still is.
        {"cancel refused while out of paper",
         [](FakeRegisterPort& p) {
             p.receiptOpen = true;
             // The error byte decides here: 16 means denied even though the paper bit is set
             // beside it. Compare error 2 with the same bit in OpenSucceedsWhateverThePaper, which
             // lets Open succeed.
             p.Script(0x0F, Reply::Error(16, kPaperOutBit));
         },
         eTavroCommandDenied, 1},
        {"garbage",
         [](FakeRegisterPort& p) {
             // An ACK and the first byte of a frame, then nothing: an answer that starts and
             // breaks off is a protocol error, not a missing answer.
             p.Script(0x00, Reply::Garbage({0x06, 0x10}));
         },
         eTavroProtocol, 1},
    };
    for (const Case& c : cases) {
        FakeRegisterPort line;
        TFiscalPrinterImpl p(line);
        c.arrange(line);
        EXPECT_EQ(p.Open(1), S_FALSE) << c.what;
        EXPECT_EQ(p.LastError(), c.error) << c.what;
        EXPECT_EQ(line.closes, c.closes) << c.what;
        // Starts as -1, which is VARIANT_TRUE, so a getter that wrote nothing would fail the
        // check.
        VARIANT_BOOL opened = -1;
        p.get_IsOpened(&opened);
        EXPECT_EQ(opened, VARIANT_FALSE) << c.what;
    }
}

// The register answers, whatever its paper: Open connects, the version sets
// the level, and a receipt the register cannot cancel without paper stays
// open on it for Reset to cancel once paper is in.
TEST_F(PrinterTest, OpenSucceedsWhateverThePaper)
{
    struct Case {
        const char* what;
        bool receiptOpen;
        Reply cancel;
        std::vector<std::uint8_t> commands;
        bool receiptLeftOpen;
    };
    const Case cases[] = {
        {"no receipt, paper out", false, Reply::Ok(), {0x00}, false},
        {"receipt open, cancel refused for paper",
         true,
         Reply::Error(2, kPaperOutBit),
         {0x00, 0x0F},
         true},
        {"receipt open, paper bit alone on the cancel",
         true,
         Reply::Flags(kPaperOutBit),
         {0x00, 0x0F},
         false},
    };
    for (const Case& c : cases) {
        FakeRegisterPort line;
        TFiscalPrinterImpl p(line);
        line.receiptOpen = c.receiptOpen;
        // The status answer itself carries the paper bit.
        FakeStatus status;
        // A scripted status goes out as it is; the fake adds the receipt bit only to its default
        // answer, so it has to be set here.
        status.s0 = c.receiptOpen ? 0x40 : 0x00;
        line.Script(0x00, Reply{Reply::Answer, kPaperOutBit, 0, status.Encode(), {}});
        line.Script(0x0F, c.cancel);
        EXPECT_EQ(p.Open(1), S_OK) << c.what;
        EXPECT_EQ(p.LastError(), 0) << c.what;
        EXPECT_EQ(line.Commands(), c.commands) << c.what;
        // The fake keeps its receipt open after an error byte, but counts a cancel answered with
        // status bits alone as carried out.
        EXPECT_EQ(line.receiptOpen, c.receiptLeftOpen) << c.what;
        // The object starts with no receipt of its own even when one is left open on the register.
        EXPECT_EQ(p.ReceiptState(), rsNone) << c.what;
        EXPECT_TRUE(p.HasProtocolLevel(1)) << c.what;
    }
}

TEST_F(PrinterTest, ResetFollowsTheRegister)
{
    struct Case {
        const char* what;
        bool registerHasReceipt;
        std::function<void(FakeRegisterPort&)> arrange;
        HRESULT result;
        long error;
        std::vector<std::uint8_t> commands;
        TReceiptState after;
    };
    // A Reset that fails at either step leaves the object in rsSales, so its state does not run
    // ahead of the register's.
    const Case cases[] = {
        {"register has the receipt", true, [](FakeRegisterPort&) {}, S_OK, 0, {0x00, 0x0F}, rsNone},
        {"register has none", false, [](FakeRegisterPort&) {}, S_OK, 0, {0x00}, rsNone},
        {"cancel refused",
         true,
         [](FakeRegisterPort& p) { p.Script(0x0F, Reply::Error(16)); },
         S_FALSE,
         eTavroCommandDenied,
         {0x00, 0x0F},
         rsSales},
        {"status refused",
         true,
         [](FakeRegisterPort& p) { p.Script(0x00, Reply::Error(1)); },
         S_FALSE,
         eTavroPrinterError,
         {0x00},
         rsSales},
        // Status bits do not stop the status query, nor the cancel after it.
        {"paper low status bits",
         true,
         [](FakeRegisterPort& p) {
             FakeStatus withReceipt;
             // Two different bytes carry 0x40 in this case: s0 inside the data reports the open
             // receipt, while the status byte of the answer holds the bit that must not stop
             // Reset.
             withReceipt.s0 = 0x40;
             p.Script(0x00, Reply{Reply::Answer, 0x40, 0, withReceipt.Encode(), {}});
         },
         S_OK,
         0,
         {0x00, 0x0F},
         rsNone},
    };
    for (const Case& c : cases) {
        FakeRegisterPort line;
        TFiscalPrinterImpl p(line);
        ASSERT_EQ(p.Open(1), S_OK);
        ASSERT_EQ(p.BeginReceipt(), S_OK);
        // Set by hand after BeginReceipt so that object and register can disagree. With no receipt
        // on the register, Reset sends just the status query and still brings the object back to
        // rsNone.
        line.receiptOpen = c.registerHasReceipt;
        c.arrange(line);
        line.ClearRequests();
        EXPECT_EQ(p.Reset(), c.result) << c.what;
        EXPECT_EQ(p.LastError(), c.error) << c.what;
        EXPECT_EQ(line.Commands(), c.commands) << c.what;
        EXPECT_EQ(p.ReceiptState(), c.after) << c.what;
    }
}

TEST_F(PrinterTest, CloseAlwaysSucceeds)
{
    // Feed without a connection fails first, so that the Close after it has an error to clear.
    EXPECT_EQ(printer.Feed(), S_FALSE);
    EXPECT_EQ(printer.Close(), S_OK);
    EXPECT_EQ(Code(), 0);
    OpenPrinter();
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    // Leaves a status bit behind as well as an open receipt; Close has to clear both.
    port.Script(0x0E, Reply::Flags(0x02));
    printer.Feed();
    long status = 0;
    printer.get_Status(&status);
    EXPECT_EQ(status, 0x02);
    EXPECT_EQ(printer.Close(), S_OK);
    EXPECT_EQ(Code(), 0);
    EXPECT_EQ(printer.ReceiptState(), rsNone);
    printer.get_Status(&status);
    EXPECT_EQ(status, 0);
    // The first Close had no line to give back, so just the second one is counted.
    EXPECT_EQ(port.closes, 1);
}

// The register's own firmware texts; bytes no register sends (1251
// spellings, trailing blanks) are the status parser's cases.
TEST(FirmwareLevel, VersionSetsTheLevel)
{
    // The level comes from a match with known versions, not from a comparison of numbers: ЖМ-03 is
    // newer by its number, yet does not get level 1.
    struct Case {
        const char* version; // UTF-8; empty: no version field (08-01)
        bool level1;
    };
    const Case cases[] = {
        {"ЖМ-01", true}, {"ЖМ-02", true}, {"ЖК-01", true}, {"ЖМ-03", false}, {"", false},
    };
    for (const Case& c : cases) {
        SimRegisterPort::Settings settings;
        settings.firmware = c.version;
        SimRegisterPort line(settings);
        TFiscalPrinterImpl p(line);
        ASSERT_EQ(p.Open(1), S_OK) << c.version;
        EXPECT_EQ(p.HasProtocolLevel(1), c.level1) << c.version;
        line.ClearRequests();
        // Stands for the commands that need level 1. Below that level the object refuses by itself
        // and nothing reaches the register; at level 1 exactly one request goes out.
        EXPECT_EQ(p.ToggleOnlineMode(), c.level1 ? S_OK : S_FALSE) << c.version;
        EXPECT_EQ(p.LastError(), c.level1 ? 0L : long(eTavroBadVersion)) << c.version;
        EXPECT_EQ(line.requests.size(), c.level1 ? 1u : 0u) << c.version;
    }
}

TEST_F(PrinterTest, StatusProperties)
{
    // 0xA4 leaves the receipt bit 0x40 clear, so opening sends no cancel.
    port.status.s0 = 0xA4;
    port.status.s1 = 0x50;
    // The literal is split because a hex escape takes in all hex digits that follow: the zeros
    // after \x80 would become part of it.
    port.status.serialNumber = "SN\x8F\x80"
                               "000001"; // with two OEM letters, ПА
    port.status.fiscalNumber = "1122334455";
    OpenPrinter();

    struct Flag {
        // The calling convention belongs to the pointer's type and must match the getters'
        // declaration, or the table does not compile where the two conventions differ.
        HRESULT (STDMETHODCALLTYPE TFiscalPrinterImpl::*get)(VARIANT_BOOL*);
        VARIANT_BOOL expected;
    };
    const Flag flags[] = {
        {&TFiscalPrinterImpl::get_DrawerOpened, VARIANT_FALSE},
        {&TFiscalPrinterImpl::get_ZReportPrinted, VARIANT_FALSE},
        {&TFiscalPrinterImpl::get_RecSumDisplayEnabled, VARIANT_FALSE},
        {&TFiscalPrinterImpl::get_FiscalMode, VARIANT_TRUE},
        {&TFiscalPrinterImpl::get_OnlineModeEnabled, VARIANT_TRUE},
    };
    for (const Flag& f : flags) {
        // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that leaves the value
        // alone fails in either case.
        VARIANT_BOOL value = 1;
        EXPECT_EQ((printer.*f.get)(&value), S_OK);
        EXPECT_EQ(value, f.expected);
    }
    UniqueBstr text;
    EXPECT_EQ(printer.get_SerialNumber(text.put()), S_OK);
    EXPECT_EQ(Wide(text.get()), L"SNПА000001");
    EXPECT_EQ(printer.get_FiscalNumber(text.put()), S_OK);
    EXPECT_EQ(Wide(text.get()), L"1122334455");
    EXPECT_EQ(printer.get_Version(text.put()), S_OK);
    EXPECT_EQ(Wide(text.get()), L"ЖМ-01");
    // Five flags and three texts make eight reads, each with a status query of its own: nothing is
    // served from the answer read at opening.
    EXPECT_EQ(port.Commands(), std::vector<std::uint8_t>(8, 0x00));
}

TEST_F(PrinterTest, StatusBitsDoNotFailStatusReads)
{
    OpenPrinter();
    FakeStatus status;
    // Scripted for one answer only; later status queries get the default again.
    port.Script(0x00, Reply{Reply::Answer, 0x02, 0, status.Encode(), {}});
    VARIANT_BOOL value = 0;
    EXPECT_EQ(printer.get_DrawerOpened(&value), S_OK);
    EXPECT_EQ(Code(), 0);
    long bits = 0;
    printer.get_Status(&bits);
    EXPECT_EQ(bits, 0x02);
    // The same bits fail an ordinary command.
    port.Script(0x0E, Reply::Flags(0x02));
    EXPECT_EQ(printer.Feed(), S_FALSE);
    EXPECT_EQ(Code(), eTavroOutOfPaper);
    EXPECT_EQ(Message(), L"В фискальном регистраторе закончилась бумага.");
}

TEST_F(PrinterTest, IsOpenedAndStatusLeaveTheError)
{
    OpenPrinter();
    // Error byte 28 becomes eTavroDiffArt, which must still be there after the two getters below.
    port.Script(0x0E, Reply::Error(28));
    EXPECT_EQ(printer.Feed(), S_FALSE);
    VARIANT_BOOL opened = 0;
    long status = 0;
    printer.get_IsOpened(&opened);
    printer.get_Status(&status);
    EXPECT_EQ(opened, VARIANT_TRUE);
    EXPECT_EQ(Code(), eTavroDiffArt);
}

TEST_F(PrinterTest, Counters)
{
    struct Case {
        HRESULT (STDMETHODCALLTYPE TFiscalPrinterImpl::*get)(BSTR*);
        std::uint16_t address;
        Bytes stored;
        const wchar_t* text;
    };
    // Stored values have the low byte first. The Z report number is the stored one less 1 in 16
    // bits, so 1 gives 0 and 0 wraps to 65535. The receipt numbers are read as decimal digits, two
    // to a byte: 34 12 is 0x1234 and shows as 1234, not 4660, and leading zeros are dropped.
    const Case cases[] = {
        {&TFiscalPrinterImpl::get_ZReportNumber, 0x0037, {0x01, 0x00}, L"0"},
        {&TFiscalPrinterImpl::get_ZReportNumber, 0x0037, {0x00, 0x00}, L"65535"},
        {&TFiscalPrinterImpl::get_LastRecNumber, 0x301B, {0x34, 0x12}, L"1234"},
        {&TFiscalPrinterImpl::get_LastPayMoneyRecNumber, 0x30AB, {0x05, 0x00}, L"5"},
    };
    OpenPrinter();
    for (const Case& c : cases) {
        port.memory[c.address] = c.stored;
        port.ClearRequests();
        UniqueBstr text;
        EXPECT_EQ((printer.*c.get)(text.put()), S_OK);
        EXPECT_EQ(Wide(text.get()), c.text);
        ASSERT_EQ(port.requests.size(), 1u);
        EXPECT_EQ(port.Last().command, 0x1C);
        // The address goes low byte first, so 0x301B is sent as 1B 30; the last byte, 2, is the
        // number of bytes asked for.
        EXPECT_EQ(port.Last().data, (Bytes{static_cast<std::uint8_t>(c.address),
                                           static_cast<std::uint8_t>(c.address >> 8), 0x10, 0x02}));
    }
}

TEST_F(PrinterTest, CounterWithoutItsBytesIsAnError)
{
    OpenPrinter();
    // One byte where the counter needs two: the getter reports a protocol error and hands out no
    // text instead of a number made from half a value.
    port.memory[0x0037] = {0x05};
    UniqueBstr text;
    EXPECT_EQ(printer.get_ZReportNumber(text.put()), S_FALSE);
    EXPECT_EQ(Code(), eTavroProtocol);
    EXPECT_EQ(text.get(), nullptr);
    port.Script(0x1C, Reply::Error(16));
    EXPECT_EQ(printer.get_LastRecNumber(text.put()), S_FALSE);
    EXPECT_EQ(Code(), eTavroCommandDenied);
}

TEST_F(PrinterTest, CashSum)
{
    OpenPrinter();
    // The sum is the first four bytes, low byte first: 10 27 00 00 is 0x2710 = 10000. The 0x99
    // bytes after them must not change it.
    port.Script(0x21, Reply::Ok({0x10, 0x27, 0x00, 0x00, 0x99, 0x99, 0x99, 0x99, 0x99}));
    long sum = 0;
    EXPECT_EQ(printer.get_CashSum(&sum), S_OK);
    EXPECT_EQ(sum, 10000);
    port.Script(0x21, Reply::Ok({0x9C, 0xFF})); // missing bytes count as 0
    EXPECT_EQ(printer.get_CashSum(&sum), S_OK);
    // The missing high bytes are filled with zeros, not with the sign: 9C FF gives 65436 and not
    // -100.
    EXPECT_EQ(sum, 0xFF9C);
}

// The register's clock stands at 22.12.2026 12:00:00 under the tests.
TEST_F(SimPrinterTest, DateAndTime)
{
    OpenPrinter();
    UniqueBstr text;
    EXPECT_EQ(printer.get_Date(text.put()), S_OK);
    EXPECT_EQ(Wide(text.get()), L"22122026");
    EXPECT_EQ(printer.get_Time(text.put()), S_OK);
    EXPECT_EQ(Wide(text.get()), L"120000");

    port.ClearRequests();
    EXPECT_EQ(printer.put_Date(Text(L"01082027").get()), S_OK) << Code();
    // The status query comes first because the date may be set only outside fiscal mode; 0x02 then
    // carries the date.
    EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{0x00, 0x02}));
    // Two decimal digits go into each byte, and the year loses its century: 2027 is sent as 27 and
    // read back as 2027.
    EXPECT_EQ(port.Last().data, (Bytes{0x01, 0x08, 0x27}));
    EXPECT_EQ(printer.get_Date(text.put()), S_OK);
    EXPECT_EQ(Wide(text.get()), L"01082027");

    struct TimeCase {
        const wchar_t* text;
        Bytes sent;
    };
    // The last and the first second of a day, the two ends of the valid range.
    const TimeCase times[] = {
        {L"235959", {0x23, 0x59, 0x59}},
        {L"000000", {0x00, 0x00, 0x00}},
    };
    for (const TimeCase& c : times) {
        EXPECT_EQ(printer.put_Time(Text(c.text).get()), S_OK) << Code();
        EXPECT_EQ(port.Last().command, 0x04);
        EXPECT_EQ(port.Last().data, c.sent);
        EXPECT_EQ(printer.get_Time(text.put()), S_OK);
        EXPECT_EQ(Wide(text.get()), c.text);
    }
}

TEST_F(PrinterTest, RegisterMayRefuseAGoodTime)
{
    OpenPrinter();
    // The text is a valid time, so the object sends it, and the failure comes from the register's
    // own error byte.
    port.Script(0x04, Reply::Error(0x2B));
    EXPECT_EQ(printer.put_Time(Text(L"120000").get()), S_FALSE);
    EXPECT_EQ(Code(), eTavroNoCharge);
}

TEST_F(PrinterTest, DateCannotBeSetInFiscalMode)
{
    // Bit 0x10 of s1 reports fiscal mode. The object sees it in the status answer and stops there,
    // so the command that sets the date is not sent.
    port.status.s1 = 0x10;
    OpenPrinter();
    EXPECT_EQ(printer.put_Date(Text(L"01082005").get()), S_FALSE);
    EXPECT_EQ(Code(), eTavroFiscMode);
    EXPECT_EQ(Message(), L"Операция может быть выполнена только до фискализации регистратора.");
    EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{0x00}));
}

TEST_F(PrinterTest, BaudRate)
{
    OpenPrinter();
    // A rate the object does not accept is turned down before anything is sent, as the empty
    // request list shows.
    EXPECT_EQ(printer.put_BaudRate(14400), S_FALSE);
    EXPECT_EQ(Code(), eTavroBadParam);
    EXPECT_TRUE(port.requests.empty());
    EXPECT_EQ(printer.put_BaudRate(19200), S_OK);
    EXPECT_EQ(port.Last().command, 0x26);
    EXPECT_EQ(port.Last().data, (Bytes{0x01}));
    // The object's own line has to follow the register to the new rate, so Setup is called again
    // with 19200; the request carries that rate as code 1.
    EXPECT_EQ(port.baudRates.back(), 19200u);

    FakeRegisterPort old;
    old.status.withVersion = false;
    TFiscalPrinterImpl level0(old);
    ASSERT_EQ(level0.Open(1), S_OK);
    old.ClearRequests();
    // The level is checked before the rate: 14400 is a bad parameter at level 1, but here gives
    // eTavroBadVersion just as the valid 9600 does.
    for (long rate : {9600L, 14400L}) {
        EXPECT_EQ(level0.put_BaudRate(rate), S_FALSE);
        EXPECT_EQ(level0.LastError(), eTavroBadVersion);
    }
    EXPECT_TRUE(old.requests.empty());
}

} // namespace

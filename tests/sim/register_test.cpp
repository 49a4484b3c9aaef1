/*
 * Drives a register through raw command codes and checks its replies, its state, its memory and
 * the printed tape. Most tests share the fixture's register on a clock that stands still and build
 * up a day step by step, so the order of requests within a test matters. Refusals run from a table
 * that compares the register before and after a bad request. Tests of the status layout build
 * their own registers, because the settings must be known at construction.
 */
#include <cstring>
#include <random>

#include "register_fixture.h"

namespace tavro_sim {
namespace {

TEST_F(RegisterTest, SaleRefundAndPaymentsKeepTheDayRegistersAndCash)
{
    Ok(0x10, Sum(10000));                                    // cash in 100.00
    Ok(0x12, ItemData(2, 0, 350, 0, "Хлеб", 12));            // 7.00 in group 0
    Ok(0x12, ItemData(1500, 3, 1000, 1, "Сыр весовой", 13)); // 15.00 in group 1
    EXPECT_EQ(reg->State().receipt.kind, ReceiptKind::Sales);
    // The receipt is 22.00, so 10.00 leaves 12.00 due and cannot close it.
    Ok(0x14, PaymentData(0, 1000)); // card 10.00, receipt stays open
    EXPECT_EQ(reg->State().receipt.kind, ReceiptKind::Sales);
    Ok(0x14, PaymentData(3, 2000)); // cash 20.00: 12.00 due, 8.00 change
    EXPECT_EQ(reg->State().receipt.kind, ReceiptKind::None);
    EXPECT_TRUE(TapeHas("СДАЧА")) << "change is printed";

    Ok(0x08, ItemData(1, 0, 200, 0, "Хлеб", 12, false)); // refund 2.00
    EXPECT_EQ(reg->State().receipt.kind, ReceiptKind::Refund);
    Ok(0x14, PaymentData(3, 0, true)); // pay the rest in cash
    EXPECT_EQ(reg->State().receipt.kind, ReceiptKind::None);

    // Refunds have registers of their own: group 0 still shows 7.00 of sales after 2.00 was given
    // back.
    EXPECT_EQ(DayRegisters(kAddrDaySales), (std::array<std::int32_t, 6>{700, 1500, 0, 0, 0, 0}));
    EXPECT_EQ(DayRegisters(kAddrDayRefunds), (std::array<std::int32_t, 6>{200, 0, 0, 0, 0, 0}));
    EXPECT_EQ(BcdCounter(kAddrLastSales), 1);
    EXPECT_EQ(BcdCounter(kAddrLastRefund), 1);
    // Only cash counts here: 100.00 put in, plus the 12.00 kept after change, less the 2.00
    // refunded. The card's 10.00 never reaches the drawer.
    EXPECT_EQ(CashSum(), 10000 + 1200 - 200);
}

TEST_F(RegisterTest, CancelledReceiptLeavesNoTrace)
{
    Ok(0x12, ItemData(1, 0, 500, 0, "Молоко"));
    Ok(0x0F);
    EXPECT_EQ(reg->State().receipt.kind, ReceiptKind::None);
    EXPECT_TRUE(TapeHas("ЧЕК АННУЛИРОВАН"));
    EXPECT_EQ(DayRegisters(kAddrDaySales)[0], 0);
    // A cancelled receipt does not use up a number.
    EXPECT_EQ(BcdCounter(kAddrLastSales), 0);
    EXPECT_EQ(Do(0x1E).error, kErrNoReceipts) << "a cancelled receipt has no copy";
}

TEST_F(RegisterTest, DiscountsChangeTheGroupTotals)
{
    Ok(0x12, ItemData(1, 0, 1000, 0, "Товар"));
    Bytes percent{0};
    // The value has two decimals, so 1000 is 10.00 %, and the top bit takes it off instead of
    // adding it: 1000 becomes 900.
    PutLe32(percent, 1000u | 0x80000000u); // 10.00 % off the item
    percent.push_back(0);
    Ok(0x23, percent);
    EXPECT_EQ(reg->State().receipt.groups[0], 900);
    EXPECT_EQ(Do(0x23, percent).error, kErrDenied) << "one discount per item";

    Ok(0x12, ItemData(1, 0, 100, 1, "Пакет"));
    Bytes surcharge{3};
    // Without the top bit the sum is added: 900 + 100 + 50 = 1050.
    PutLe32(surcharge, 50); // 0.50 on the receipt
    surcharge.push_back(0);
    Ok(0x23, surcharge);
    EXPECT_EQ(reg->State().receipt.Total(), 1050);

    Ok(0x12, ItemData(1, 0, 100, 0, "Скидка", 0));
    // Decimals of 0xFF are accepted on this line although 8 is refused elsewhere. The negative
    // price cancels the 1.00 item just before it, so the total stays 1050.
    Ok(0x12, ItemData(1, 0xFF, -100, 0, "Скидка", 0)); // the object's discount line
    EXPECT_EQ(reg->State().receipt.Total(), 1050);
    Ok(0x14, PaymentData(3, 0, true));
    // Only the sum of both groups is checked, so the test does not fix how the surcharge is shared
    // between them.
    EXPECT_EQ(DayRegisters(kAddrDaySales)[0] + DayRegisters(kAddrDaySales)[1], 1050);
}

TEST_F(RegisterTest, ZReportArchivesAndResetsTheDay)
{
    // This is the number the next Z report will carry: it reads 1 now, the report prints as 1, and
    // afterwards it reads 2.
    EXPECT_EQ(Le16(Memory(kAddrZNumber, 2), 0), 1);
    EXPECT_EQ(Ok(0x00).data[0] & 0x20, 0) << "a fresh day counts as closed";
    Ok(0x12, ItemData(1, 0, 500, 2, "Вода"));
    Ok(0x14, PaymentData(3, 500));
    EXPECT_NE(Ok(0x00).data[0] & 0x20, 0) << "Z report due";
    Reply z = Ok(0x0D, {0, 0});
    EXPECT_GT(z.busyMs, 0) << "reports keep the line busy";
    EXPECT_EQ(Ok(0x00).data[0] & 0x20, 0);
    EXPECT_EQ(DayRegisters(kAddrDaySales)[2], 0);
    EXPECT_EQ(Le16(Memory(kAddrZNumber, 2), 0), 2);
    EXPECT_EQ(CashSum(), 500) << "the drawer keeps its cash across the Z report";
    EXPECT_TRUE(TapeHas("Z-ОТЧЕТ № 1"));
    // The archived report can still be printed by its number after the day registers were cleared.
    Ok(0x1F, {0, 0, 1, 0, 1, 0});
    EXPECT_TRUE(TapeHas("Z № 1"));
}

TEST_F(RegisterTest, PasswordsGuardReportsAndSettings)
{
    EXPECT_EQ(Do(0x09, {5, 0}).error, kErrWrongPassword);
    EXPECT_EQ(Do(0x05, {1, 0, 9, 4, 3}).error, kErrWrongPassword) << "old report password is 0";
    // The first two bytes are the old password, 9 selects the report password, and the new one
    // follows as two half-bytes, low first: 4, 3 makes 0x34.
    Ok(0x05, {0, 0, 9, 4, 3}); // report password 0x34
    EXPECT_EQ(Do(0x09, {0, 0}).error, kErrWrongPassword);
    Ok(0x09, {0x34, 0});
    // The two bytes form 0x0134. The high byte counts too, so a matching low byte is not enough.
    EXPECT_EQ(Do(0x09, {0x34, 1}).error, kErrWrongPassword) << "no match above 8 bits";

    // Password 5 for cashier 3, followed by the counted name.
    Bytes cashier{5, 0, 3};
    Bytes name = Text("Иванова");
    cashier.push_back(static_cast<std::uint8_t>(name.size()));
    cashier.insert(cashier.end(), name.begin(), name.end());
    Ok(0x06, cashier);
    EXPECT_EQ(Do(0x05, {0, 0, 3, 1, 0}).error, kErrWrongPassword);
    Ok(0x05, {5, 0, 3, 7, 0});
    // A name of length 0 unregisters the cashier. Password 5 was replaced by 7 just above, so it
    // no longer works.
    EXPECT_EQ(Do(0x06, {5, 0, 3, 0}).error, kErrWrongPassword)
        << "unregistering needs the new password";
    Ok(0x06, {7, 0, 3, 0});
    EXPECT_FALSE(reg->State().cashiers[3].registered);
}

TEST_F(RegisterTest, TaxTableIsWrittenAndReadBack)
{
    Bytes d{0, 0, 3};
    // Rates are in hundredths of a percent, so 2000 is 20.00 %.
    for (std::uint16_t rate : {2000, 0, 1000}) PutLe16(d, rate);
    d.push_back(0x12); // 2 decimals, tax added to the price
    Ok(0x19, d);
    Bytes m = Memory(kAddrTaxRates, 12);
    EXPECT_EQ(Le16(m, 0), 2000);
    EXPECT_EQ(Le16(m, 2), 0);
    EXPECT_EQ(Le16(m, 4), 1000);
    // Only three rates were sent; the fourth reads as 0.
    EXPECT_EQ(Le16(m, 6), 0);
    EXPECT_NE(Ok(0x00).data[0] & 0x10, 0) << "turnover tax shows in the status";

    Ok(0x12, ItemData(1, 0, 100, 0, "Х"));
    Ok(0x14, PaymentData(3, 100));
    // The same data was accepted above. The sale since then has opened the day, and the rates stay
    // locked until a Z report.
    EXPECT_EQ(Do(0x19, d).error, kErrZReportNeeded) << "rates change only on a closed day";
}

TEST_F(RegisterTest, ClockIsSetAndRead)
{
    Ok(0x02, {0x15, 0x08, 0x27});
    // Each byte holds two decimal digits, so this is 15.08.27. Exact comparison works because the
    // fixture's clock does not advance between requests.
    EXPECT_EQ(Ok(0x01).data, (Bytes{0x15, 0x08, 0x27}));
    Ok(0x04, {0x23, 0x59, 0x58});
    EXPECT_EQ(Ok(0x03).data, (Bytes{0x23, 0x59, 0x58}));
    EXPECT_EQ(Do(0x04, {0x24, 0x00, 0x00}).error, kErrBadValue);
    // The digits are well formed, but 30 February does not exist.
    EXPECT_EQ(Do(0x02, {0x30, 0x02, 0x27}).error, kErrBadValue);
    EXPECT_EQ(Do(0x02, {0x15, 0x08}).error, kErrBadLength);
}

TEST_F(RegisterTest, ModesToggleAndShowInTheStatus)
{
    Ok(0x24);
    Ok(0x25);
    Ok(0x1D);
    Bytes st = Ok(0x00).data;
    EXPECT_NE(st[1] & 0x40, 0) << "online mode on";
    EXPECT_NE(st[0] & 0x80, 0) << "receipt sum display off";
    // This bit works the other way round: clear means open.
    EXPECT_EQ(st[0] & 0x04, 0) << "drawer open";
    // No command shuts the drawer; ten seconds on the clock are enough.
    now += 10;
    EXPECT_NE(Ok(0x00).data[0] & 0x04, 0) << "the drawer is shut again a while later";
    // The reply only names the new speed, here 19200 for code 1; changing the line is left to
    // whoever sends the reply.
    EXPECT_EQ(Ok(0x26, {1}).newBaud, 19200u);
    EXPECT_EQ(Do(0x26, {3}).error, kErrBadValue);
}

TEST_F(RegisterTest, PaperOutRefusesPrintingAndFlagsEveryAnswer)
{
    reg->State().paperOut = true;
    Reply r = Do(0x12, ItemData(1, 0, 100, 0, "Х"));
    EXPECT_EQ(r.error, kErrPaperOut);
    EXPECT_NE(r.status1 & kStatusPaperOut, 0);
    // Sent with Do because the flag is what matters here: it must show even on a request that
    // prints nothing.
    EXPECT_NE(Do(0x00).status1 & kStatusPaperOut, 0);
    EXPECT_EQ(reg->State().receipt.kind, ReceiptKind::None);
}

// One row of the refusal table: an optional receipt to open first, then the request and the error
// it must give.
struct Refusal {
    const char* name;
    std::uint8_t setupCmd; // 0xFF: none
    const char* setupText; // sale item name for setup 0x12 / 0x08
    std::uint8_t cmd;
    Bytes data;
    std::uint8_t error;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from RegisterTest.
class Refusals : public RegisterTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, GiveTheRegistersErrorAndChangeNothing)
{
    const Refusal& c = GetParam();
    // The setup sale is always 1.00 in group 0; rows such as CardOverpayment depend on that sum.
    if (c.setupCmd == 0x12) Ok(0x12, ItemData(1, 0, 100, 0, c.setupText, 7));
    if (c.setupCmd == 0x08) Ok(0x08, ItemData(1, 0, 100, 0, c.setupText, 0, false));
    // Taken after the setup, so that only effects of the refused request can show up as a
    // difference.
    const auto before = reg->Describe();
    const auto printed = tape.Lines().size();
    Reply r = Do(c.cmd, c.data);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(reg->Describe(), before);
    EXPECT_EQ(tape.Lines().size(), printed) << "a refused request prints nothing";
}

// Works on strings because a Cyrillic letter takes two bytes in UTF-8, which the repeat
// constructor of std::string cannot fill from one char.
std::string Repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST_F(RegisterTest, TapeLinesKeepToTheWidthAndSayWhatTheirFiguresAre)
{
    // Fifty letters is the longest name this level accepts, and it is wider than the tape line.
    Ok(0x12, ItemData(1, 0, 123456789, 0, Repeated("Ж", 50)));
    Ok(0x12, ItemData(3, 0, 1000, 1, "Сок"));
    Ok(0x14, PaymentData(3, 0, true));
    // Counts characters; size() would count each Cyrillic letter twice.
    for (const std::string& line : tape.Lines()) EXPECT_LE(Utf8Length(line), kTapeWidth) << line;
    EXPECT_TRUE(TapeHas(Repeated("Ж", 36))) << "a long name is cut, not wrapped";
    EXPECT_FALSE(TapeHas(Repeated("Ж", 37)));
    EXPECT_TRUE(TapeHas("1234567.89 А")) << "the figure shows whole";
    // Group 0 at 20 % included in the price: 1234567.89 / 6 = 205761.32;
    // group 1 at 7 %: 30.00 * 7 / 107 = 1.96.
    const char* expected[] = {"  ОБОРОТ А 20.00%", "  НАЛОГ А", "  ОБОРОТ Б 7.00%", "  НАЛОГ Б"};
    const char* figures[] = {"1234567.89", "205761.32", "30.00", "1.96"};
    // A figure must stand on the line that starts with its label and must end that line. The size
    // check comes first because the subtraction is unsigned and would wrap on a line shorter than
    // the figure.
    for (int i = 0; i < 4; ++i) {
        bool found = false;
        for (const std::string& line : tape.Lines())
            found = found ||
                    (line.rfind(expected[i], 0) == 0 && line.size() >= std::strlen(figures[i]) &&
                     line.compare(line.size() - std::strlen(figures[i]), std::string::npos,
                                  figures[i]) == 0);
        EXPECT_TRUE(found) << expected[i] << " ... " << figures[i];
    }
}

// Shows the row's name instead of its index in the test list. GoogleTest needs these names to be
// unique and made of letters, digits and underscores.
std::string Name(const ::testing::TestParamInfo<Refusal>& info)
{
    return info.param.name;
}

// Many rows sit one step past a limit: a header of 37 characters, a payment comment of 15, a
// display line of 21, a memory count of 128. CardOverpayment offers 0xC8, or 2.00, against the
// 1.00 setup sale. TaxRatesSixAtLevel1 has the right password and length, but this level has five
// groups. DateReportReversed runs from 02.01.26 to 01.01.26. A row that needs an open receipt must
// name its setup command, or it will meet a different error.
INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(
        Refusal{"PaymentWithoutReceipt", 0xFF, "", 0x14, {3, 0x64, 0, 0, 0, 0}, kErrNoReceipt},
        Refusal{"CancelWithoutReceipt", 0xFF, "", 0x0F, {}, kErrNoReceipt},
        Refusal{"Header37Chars", 0xFF, "", 0x17, Bytes{0, 37} + Bytes(37, 'A'), kErrTextTooLong},
        Refusal{"HeaderInReceipt", 0x12, "Х", 0x17, Bytes{0, 1, 'A'}, kErrSalesReceiptOpen},
        Refusal{"WrongReportPassword", 0xFF, "", 0x09, {1, 0}, kErrWrongPassword},
        Refusal{"XReportInReceipt", 0x12, "Х", 0x09, {0, 0}, kErrSalesReceiptOpen},
        Refusal{"ZReportInRefund", 0x08, "Х", 0x0D, {0, 0}, kErrRefundReceiptOpen},
        Refusal{"CashInInReceipt", 0x12, "Х", 0x10, {1, 0, 0, 0}, kErrSalesReceiptOpen},
        Refusal{"CashOutBeyondCash", 0xFF, "", 0x18, {1, 0, 0, 0}, kErrCashShort},
        Refusal{"CashInZero", 0xFF, "", 0x10, {0, 0, 0, 0}, kErrBadValue},
        Refusal{"CardOverpayment", 0x12, "Х", 0x14, {0, 0xC8, 0, 0, 0, 0}, kErrNoChange},
        Refusal{"PaymentComment15", 0x12, "Х", 0x14, Bytes{0x83, 1, 0, 0, 0, 15} + Bytes(15, 'A'),
                kErrTextTooLong},
        Refusal{"UnknownCommand13", 0xFF, "", 0x13, {}, kErrUnknownCommand},
        Refusal{"UnknownCommand27", 0xFF, "", 0x27, {}, kErrUnknownCommand},
        Refusal{"StatusWithData", 0xFF, "", 0x00, {1}, kErrBadLength},
        Refusal{"MemoryArea19", 0xFF, "", 0x1C, {0x37, 0, 0x19, 2}, kErrBadValue},
        Refusal{"MemoryCount0", 0xFF, "", 0x1C, {0x37, 0, 0x10, 0}, kErrBadValue},
        Refusal{"MemoryCount128", 0xFF, "", 0x1C, {0x37, 0, 0x10, 128}, kErrBadValue},
        Refusal{"TaxRatesWrongPassword", 0xFF, "", 0x19, {1, 0, 1, 0, 0, 2}, kErrWrongPassword},
        Refusal{"TaxRatesSixAtLevel1", 0xFF, "", 0x19, Bytes{0, 0, 6} + Bytes(12, 0) + Bytes{2},
                kErrBadValue},
        Refusal{"CopyWithoutReceipts", 0xFF, "", 0x1E, {}, kErrNoReceipts},
        Refusal{"CashierNumber8", 0xFF, "", 0x06, {0, 0, 8, 1, 'A'}, kErrBadValue},
        Refusal{"PasswordNibbleAbove15", 0xFF, "", 0x05, {16, 0, 9, 0, 0}, kErrBadValue},
        Refusal{"DisplayLine21", 0xFF, "", 0x1B, Bytes{1, 21} + Bytes(21, 'A'), kErrTextTooLong},
        Refusal{
            "ReceiptDiscountWithoutReceipt", 0xFF, "", 0x23, {2, 0, 0, 0, 0x80, 0}, kErrNoReceipt},
        Refusal{"DateReportReversed",
                0xFF,
                "",
                0x11,
                {0, 0, 0x02, 0x01, 0x26, 0x01, 0x01, 0x26},
                kErrBadValue}),
    Name);

TEST_F(RegisterTest, ItemRefusals)
{
    EXPECT_EQ(Do(0x12, ItemData(1, 0, 100, 5, "Х")).error, kErrBadValue)
        << "level 1 has five groups";
    EXPECT_EQ(Do(0x12, ItemData(1, 8, 100, 0, "Х")).error, kErrBadValue) << "decimals above 7";
    EXPECT_EQ(Do(0x12, ItemData(1, 0, 100, 0, std::string(51, 'A'))).error, kErrTextTooLong);
    Bytes shortArticle = ItemData(1, 0, 100, 0, "Х");
    // Cuts the 4-byte article to 2 bytes.
    shortArticle.resize(shortArticle.size() - 2); // a level-0 layout sent to a level-1 register
    EXPECT_EQ(Do(0x12, shortArticle).error, kErrBadLength);
    // None of the refused items opened a receipt.
    EXPECT_EQ(reg->State().receipt.kind, ReceiptKind::None);

    Ok(0x12, ItemData(1, 0, 100, 0, "Хлеб", 5));
    // Article 5 was sold under another name just above, and a number cannot change its name.
    EXPECT_EQ(Do(0x12, ItemData(1, 0, 100, 0, "Булка", 5)).error, kErrArticleDiffers);
    EXPECT_EQ(Do(0x08, ItemData(1, 0, 100, 0, "Хлеб", 0, false)).error, kErrSalesReceiptOpen);
    // Half of the 1.00 is paid: the receipt stays open for payments but takes no more items.
    Ok(0x14, PaymentData(3, 50));
    EXPECT_EQ(Do(0x12, ItemData(1, 0, 100, 0, "Хлеб", 5)).error, kErrDenied)
        << "no items once paying began";
}

TEST_F(RegisterTest, RefundNeedsCashInTheDrawer)
{
    Ok(0x08, ItemData(1, 0, 500, 0, "Возврат", 0, false));
    // The refund itself was accepted with an empty drawer; cash is checked when it is paid out.
    // The refusal leaves the receipt open, so the next line can settle it another way.
    EXPECT_EQ(Do(0x14, PaymentData(3, 500)).error, kErrCashShort);
    Ok(0x14, PaymentData(0, 500)); // back to the card
    EXPECT_EQ(reg->State().receipt.kind, ReceiptKind::None);
}

TEST_F(RegisterTest, CommentOpensTheReceiptItsFlagNames)
{
    // The first byte holds the length, with 0x80 added to name a refund receipt: 0x85 here.
    Ok(0x0B, Bytes{0x80 | 5} + Text("Текст"));
    EXPECT_EQ(reg->State().receipt.kind, ReceiptKind::Refund);
    EXPECT_EQ(Do(0x0B, Bytes{1, 'A'}).error, kErrRefundReceiptOpen);
    // This comment is both too long and meant for a sales receipt while a refund is open; the
    // length error wins.
    EXPECT_EQ(Do(0x0B, Bytes{28} + Bytes(28, 'A')).error, kErrTextTooLong);
    EXPECT_TRUE(TapeHas("Текст"));
}

TEST_F(RegisterTest, GarbageDataToEveryCommandNeverBreaksIt)
{
    // A fixed seed sends the same bytes in every run, so a failure can be repeated.
    std::mt19937 rnd(7);
    // Gives random payouts something to take, so that the final check on cash means something.
    reg->State().cash = 100000;
    for (int round = 0; round < 20; ++round) {
        // All 256 codes get 0 to 69 random bytes in each round. Errors are ignored and the state
        // carries over, so later requests meet whatever earlier ones left behind.
        for (int cmd = 0; cmd < 256; ++cmd) {
            Bytes d(rnd() % 70);
            for (auto& b : d) b = static_cast<std::uint8_t>(rnd());
            Reply r = Do(static_cast<std::uint8_t>(cmd), d);
            ASSERT_LE(r.data.size(), 255u);
        }
    }
    const RegisterState& s = reg->State();
    for (int g = 0; g < 6; ++g) EXPECT_GE(s.day.sales[g], 0);
    EXPECT_GE(s.cash, 0);
}

// The status answer as the objects read it, for each kind of firmware.
struct FirmwareCase {
    const char* firmware;
    int level;
    const char* versionRead; // what a reader finds after the counted texts; "" when absent
};

class StatusLayout : public ::testing::TestWithParam<FirmwareCase> {};

TEST_P(StatusLayout, CarriesIdentityAndVersion)
{
    RegisterSettings settings;
    settings.firmware = GetParam().firmware;
    settings.serialNumber = "АБ12345678";
    settings.fiscalNumber = "9876543210";
    settings.fiscalMode = true;
    Tape tape;
    Register reg(settings, tape, FixedNow);
    EXPECT_EQ(reg.State().level, GetParam().level);
    Bytes d = reg.Handle(0x00, {}).data;
    // Index 36 is the length byte of the first counted text, so at least 37 bytes are needed.
    ASSERT_GE(d.size(), 37u);
    EXPECT_EQ(OemToUtf8(Bytes(d.begin() + 2, d.begin() + 12)), "АБ12345678");
    EXPECT_EQ(OemToUtf8(Bytes(d.begin() + 26, d.begin() + 36)), "9876543210");
    EXPECT_NE(d[1] & 0x10, 0) << "fiscal mode";
    // The date of FixedNow, 22.12.26, with two decimal digits per byte.
    EXPECT_EQ(d[21], 0x22);
    EXPECT_EQ(d[22], 0x12);
    EXPECT_EQ(d[23], 0x26);
    std::size_t at = 36;
    // Steps over four counted texts, each a length byte and its characters; an empty one moves by
    // a single byte. The bound is checked before each length is read. What remains is the version.
    for (int i = 0; i < 4; ++i) {
        ASSERT_LT(at, d.size());
        at += 1 + d[at];
    }
    std::string version =
        at < d.size() ? OemToUtf8(Bytes(d.begin() + static_cast<long>(at), d.end())) : "";
    EXPECT_EQ(version, GetParam().versionRead);
}

// Together the rows fix which firmware name gives which level; an empty name gives level 0 and no
// version text.
INSTANTIATE_TEST_SUITE_P(
    Firmware, StatusLayout,
    ::testing::Values(FirmwareCase{"ЖМ-01", 1, "ЖМ-01"}, FirmwareCase{"ЖМ-02", 1, "ЖМ-02"},
                      FirmwareCase{"ЖК-01", 2, "ЖК-01"}, FirmwareCase{"ЖМ-03", 0, "ЖМ-03"},
                      FirmwareCase{"08-01", 0, "08-01"}, FirmwareCase{"", 0, ""}));

class Level0Register : public RegisterTest {
protected:
    Level0Register() : RegisterTest(Settings()) {}
    // Static because it runs before the base class is constructed.
    static RegisterSettings Settings()
    {
        RegisterSettings s;
        s.firmware = "08-01";
        return s;
    }
};

TEST_F(Level0Register, UsesTheShortLayoutsAndKnowsNoLevel1Commands)
{
    ASSERT_EQ(Level(), 0);
    Ok(0x12, ItemData(1, 0, 100, 5, "Шестая группа", 0x1234)); // six groups, 2-byte article
    EXPECT_EQ(reg->State().articles.count(0x1234), 1u);
    // Names stop at 25 characters on this level, against 50 on level 1.
    EXPECT_EQ(Do(0x12, ItemData(1, 0, 100, 0, std::string(26, 'A'))).error, kErrTextTooLong);
    for (std::uint8_t cmd : {0x0A, 0x23, 0x24, 0x25, 0x26})
        EXPECT_EQ(Do(cmd, {}).error, kErrUnknownCommand);
    // The open receipt has to go before the tax table can be written. Cancelling it also leaves
    // the day without sales.
    Ok(0x0F);
    Bytes six{0, 0, 6};
    // Rates of 0, 100, up to 500, so every slot differs and the sixth, at byte 10, must read 500.
    for (int i = 0; i < 6; ++i) PutLe16(six, 100 * static_cast<std::uint32_t>(i));
    six.push_back(2);
    Ok(0x19, six);
    EXPECT_EQ(Le16(Memory(kAddrTaxRates, 12), 10), 500);
}

} // namespace
} // namespace tavro_sim

namespace tavro_sim {
namespace {

TEST_F(RegisterTest, MemoryReadsSpanNeighbouringLocationsAndOtherAreasReadZero)
{
    // This price makes the bytes easy to spot: 0x1234 is stored as 34 12 00 00.
    Ok(0x12, ItemData(1, 0, 0x1234, 0, "Х"));
    Ok(0x14, PaymentData(3, 0, true));
    // The counter at 0x301B is followed at once by the first day record.
    Bytes m = Memory(kAddrLastSales, 8);
    // Two bytes of counter, four of the group 0 sum, the fifth byte of that record, then the first
    // byte of group 1.
    EXPECT_EQ(m, (Bytes{0x01, 0x00, 0x34, 0x12, 0x00, 0x00, 0x01, 0x00}));
    Bytes tail = Memory(kAddrTaxRates + 10, 4); // last rate, then nothing
    EXPECT_EQ(tail, (Bytes{0, 0, 0, 0}));
    Bytes other{0x1B, 0x30, 0x11, 2};
    EXPECT_EQ(Ok(0x1C, other).data, (Bytes{0, 0}));
    // Two bytes from 0xFFFF would end at 0x10000, which a 16-bit address cannot reach.
    EXPECT_EQ(Do(0x1C, {0xFF, 0xFF, 0x10, 2}).error, kErrBadValue)
        << "past the end of the address space";
}

} // namespace
} // namespace tavro_sim

namespace tavro_sim {
namespace {

TEST(StatusTexts, ShorterTextsEndInZeroBytes)
{
    RegisterSettings settings;
    settings.serialNumber = "АБ1";
    settings.fiscalNumber = "42";
    Tape tape;
    Register reg(settings, tape, FixedNow);
    Bytes d = reg.Handle(0x00, {}).data;
    ASSERT_GE(d.size(), 36u);
    // The field is always ten bytes: three characters here, then seven zeros.
    EXPECT_EQ(Bytes(d.begin() + 2, d.begin() + 12), (Text("АБ1") + Bytes(7, 0)));
    EXPECT_EQ(Bytes(d.begin() + 26, d.begin() + 36), (Text("42") + Bytes(8, 0)));
}

} // namespace
} // namespace tavro_sim

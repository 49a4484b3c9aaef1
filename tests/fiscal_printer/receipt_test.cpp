// Receipts: what reaches the register through the automation arguments
// (the receipt state through the register's refusals and faults is the
// session's: tests/session/receipt_state_test.cpp).

#include "PrinterFixture.h"

using namespace Tavro;

namespace {

// Builds the expected bytes of an item line, low byte first: quantity in three bytes,
// presentation, price in four, tax, name length, name, article. A quantity of 1500 becomes DC 05
// 00 and a price of 350 becomes 5E 01 00 00.
Bytes ItemData(std::uint32_t quantity, std::uint8_t presentation, std::uint32_t price,
               std::uint8_t tax, const std::string& oemName, std::uint32_t article,
               bool wideArticle = true)
{
    // The quantity has 24 bits on the wire and its fourth byte is dropped here, so 0xFFFFFF is the
    // widest value a case can use.
    Bytes data{static_cast<std::uint8_t>(quantity), static_cast<std::uint8_t>(quantity >> 8),
               static_cast<std::uint8_t>(quantity >> 16), presentation};
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(price >> (8 * i)));
    data.push_back(tax);
    // The length counts bytes of the name as already encoded for the register, so callers pass
    // encoded text and not the wide string given to the printer.
    data.push_back(static_cast<std::uint8_t>(oemName.size()));
    data.insert(data.end(), oemName.begin(), oemName.end());
    // Registers of level 0 take the article in two bytes, the others in four. The two low bytes
    // are the same in both layouts.
    for (int i = 0; i < (wideArticle ? 4 : 2); ++i)
        data.push_back(static_cast<std::uint8_t>(article >> (8 * i)));
    return data;
}

// What a sound register accepts: on the simulator's register, which keeps
// its own receipt rules and answers.
class ReceiptTest : public SimPrinterTest {
protected:
    void SetUp() override { OpenPrinter(); }
};

// What the register refuses, or how it fails: on the scripted fake, which
// gives any error byte, status bit or silence on any request.
class ReceiptFaultTest : public PrinterTest {
protected:
    void SetUp() override { OpenPrinter(); }
};

// A register whose status answer carries no firmware version (level 0).
SimRegisterPort::Settings Level0()
{
    SimRegisterPort::Settings settings;
    settings.firmware = "";
    return settings;
}

TEST_F(ReceiptTest, ItemLinePresentation)
{
    struct Case {
        const char* what;
        bool printSingle;
        VARIANT_BOOL partial;
        long count;
        Bytes expected;
    };
    // The presentation byte is 3 for a count in thousandths (1500 means 1.5), 0xFF for a single
    // unit whose quantity is hidden, and 0 otherwise. Tax 1 travels as 0x81, and the name as its
    // three code page 866 bytes. In the fourth row a partial flag of 1 is not VARIANT_TRUE, so the
    // count is taken as whole.
    const Case cases[] = {
        {"one unit shown", true, 0, 1, ItemData(1, 0, 350, 0x81, "\x91\xEB\xE0", 12)},
        {"one unit hidden", false, 0, 1, ItemData(1, 0xFF, 350, 0x81, "\x91\xEB\xE0", 12)},
        {"thousandths", false, -1, 1500, ItemData(1500, 3, 350, 0x81, "\x91\xEB\xE0", 12)},
        {"1 is not true", false, 1, 1, ItemData(1, 0xFF, 350, 0x81, "\x91\xEB\xE0", 12)},
        {"the widest count", true, -1, 0xFFFFFF,
         ItemData(0xFFFFFF, 3, 350, 0x81, "\x91\xEB\xE0", 12)},
    };
    for (const Case& c : cases) {
        // The setting can be changed only between receipts, which is why each round sets it before
        // BeginReceipt and ends with CancelReceipt. The value is -1 because 1 would be taken as
        // false.
        ASSERT_EQ(printer.put_PrintSingleQuantity(c.printSingle ? -1 : 0), S_OK);
        ASSERT_EQ(printer.BeginReceipt(), S_OK);
        EXPECT_EQ(printer.PrintRecItem(Text(L"Сыр").get(), 1, 350, c.partial, c.count, 12), S_OK)
            << c.what;
        EXPECT_EQ(port.Last().command, 0x12) << c.what;
        EXPECT_EQ(port.Last().data, c.expected) << c.what;
        ASSERT_EQ(printer.CancelReceipt(), S_OK);
    }
}

TEST_F(ReceiptTest, PrintSingleQuantityTakesOnlyMinusOneAsTrue)
{
    VARIANT_BOOL value = 0;
    ASSERT_EQ(printer.get_PrintSingleQuantity(&value), S_OK);
    EXPECT_EQ(value, VARIANT_TRUE);
    // VARIANT_TRUE is -1. The property was true until now, so reading false after writing 1 shows
    // that the write took effect and was understood as false.
    ASSERT_EQ(printer.put_PrintSingleQuantity(1), S_OK);
    ASSERT_EQ(printer.get_PrintSingleQuantity(&value), S_OK);
    EXPECT_EQ(value, VARIANT_FALSE);
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    EXPECT_EQ(printer.get_PrintSingleQuantity(&value), S_FALSE);
    EXPECT_EQ(Code(), eTavroRecOpened);
    // Neither the property nor BeginReceipt talks to the register: the setting lives in the object
    // and is applied when an item line is built.
    EXPECT_TRUE(port.requests.empty());
}

TEST_F(ReceiptTest, DiscountLine)
{
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    ASSERT_EQ(printer.PrintRecItem(Text(L"A").get(), 0, 1000, 0, 1, 1), S_OK);
    EXPECT_EQ(printer.PrintDiscount(Text(L"D").get(), 0, 100), S_OK) << Code();
    EXPECT_EQ(port.Last().command, 0x12);
    // A discount goes out as an item line with command 0x12, quantity 1 and article 0. The top bit
    // of the price marks it as a reduction: 100 is 0x64 and becomes 0x80000064. Tax 0 becomes
    // 0x80.
    EXPECT_EQ(port.Last().data, ItemData(1, 0xFF, 0x80000064u, 0x80, "D", 0));
}

TEST_F(ReceiptTest, DiscountEx)
{
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    ASSERT_EQ(printer.PrintRecItem(Text(L"A").get(), 1, 1000, 0, 1, 1), S_OK);
    EXPECT_EQ(printer.PrintDiscountEx(dtTavroAbsRecDisc, 500, Text(L"Скидка").get()), S_OK)
        << Code();
    EXPECT_EQ(port.Last().command, 0x23);
    // After the type byte comes 500 (0x1F4) as F4 01 00 with 0x80 in the top byte marking a
    // discount, then the text length 6 and the text in code page 866.
    EXPECT_EQ(port.Last().data,
              (Bytes{0x03, 0xF4, 0x01, 0x00, 0x80, 0x06, 0x91, 0xAA, 0xA8, 0xA4, 0xAA, 0xA0}));
    // An item markup follows an item line.
    ASSERT_EQ(printer.CancelReceipt(), S_OK);
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    ASSERT_EQ(printer.PrintRecItem(Text(L"A").get(), 1, 1000, 0, 1, 1), S_OK);
    EXPECT_EQ(printer.PrintDiscountEx(dtTavroRelItemAdd, 5, nullptr), S_OK) << Code();
    // A markup leaves the top bit clear, so 5 is 05 00 00 00, and a null text is sent as length 0.
    EXPECT_EQ(port.Last().data, (Bytes{0x00, 0x05, 0x00, 0x00, 0x00, 0x00}));

    port.ClearRequests();
    // An unknown type is refused through the HRESULT alone: the stored code reads 0 and nothing is
    // sent. A client that looks just at ErrorCode would miss this refusal.
    for (long type : {8L, -1L, 100L}) {
        EXPECT_EQ(printer.PrintDiscountEx(type, 5, nullptr), E_INVALIDARG) << type;
        EXPECT_EQ(Code(), 0) << type;
    }
    EXPECT_TRUE(port.requests.empty());
}

TEST_F(ReceiptTest, DiscountExNeedsLevel1)
{
    SimRegisterPort old(Level0());
    TFiscalPrinterImpl level0(old);
    ASSERT_EQ(level0.Open(1), S_OK);
    ASSERT_EQ(level0.BeginReceipt(), S_OK);
    old.ClearRequests();
    // Type 8 gives E_INVALIDARG on a newer register but eTavroBadVersion here, the same as type 0.
    // The level is thus checked before the type, and a client learns first that the command is not
    // available.
    for (long type : {0L, 8L}) {
        EXPECT_EQ(level0.PrintDiscountEx(type, 5, nullptr), S_FALSE);
        EXPECT_EQ(level0.LastError(), eTavroBadVersion);
    }
    EXPECT_TRUE(old.requests.empty());
}

TEST_F(ReceiptTest, CommentKnowsTheReceiptKind)
{
    // The first byte of a comment carries the kind of receipt in its top bit: 0x82 in a refund,
    // 0x02 in a sale. Running both on one printer shows that the kind is taken from the current
    // receipt and not left over from the previous one.
    ASSERT_EQ(printer.BeginRefundReceipt(), S_OK);
    EXPECT_EQ(printer.SetComment(Text(L"ok").get()), S_OK);
    EXPECT_EQ(port.Last().command, 0x0B);
    EXPECT_EQ(port.Last().data, (Bytes{0x82, 'o', 'k'}));
    ASSERT_EQ(printer.CancelReceipt(), S_OK);
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    EXPECT_EQ(printer.SetComment(Text(L"ok").get()), S_OK);
    EXPECT_EQ(port.Last().data, (Bytes{0x02, 'o', 'k'}));
}

TEST_F(ReceiptTest, PaymentThatClosesTheReceipt)
{
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    ASSERT_EQ(printer.PrintRecItem(Text(L"A").get(), 1, 100, 0, 1, 1), S_OK);
    port.ClearRequests();
    EXPECT_EQ(printer.Payment(ptTavroCashPay, 0, nullptr), S_OK);
    // Payment is followed by a status request, 0x00. That answer tells the object whether the
    // register has closed the receipt, and so whether its own state goes back to rsNone.
    EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{0x14, 0x00}));
    // The amount 0 travels with the top bit set, as 00 00 00 80, and the null comment as length 0.
    // Compare the amount 50 in the next test, which goes as 32 00 00 00.
    EXPECT_EQ(port.requests[0].data, (Bytes{0x03, 0x00, 0x00, 0x00, 0x80, 0x00}));
    EXPECT_EQ(printer.ReceiptState(), rsNone);
    EXPECT_FALSE(port.ReceiptOpen()); // the register agrees
}

TEST_F(ReceiptTest, PartialPaymentKeepsTheReceipt)
{
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    ASSERT_EQ(printer.PrintRecItem(Text(L"A").get(), 1, 100, 0, 1, 1), S_OK);
    EXPECT_EQ(printer.Payment(ptTavroCardPay, 50, Text(L"card").get()), S_OK);
    // The last request is the status read after the payment, so the payment itself is the one
    // before it.
    EXPECT_EQ(port.requests[port.requests.size() - 2].data,
              (Bytes{0x80, 0x32, 0x00, 0x00, 0x00, 0x04, 'c', 'a', 'r', 'd'}));
    // 50 of 100 is paid, so the status still shows an open receipt and the object keeps accepting
    // lines and payments.
    EXPECT_EQ(printer.ReceiptState(), rsSales);
    EXPECT_TRUE(port.ReceiptOpen());
}

// A negative refund price and tax 127 lay out as given, though a sound
// register refuses both: the fake takes them.
TEST_F(ReceiptFaultTest, RefundLineAndLevel0Layout)
{
    ASSERT_EQ(printer.BeginRefundReceipt(), S_OK);
    EXPECT_EQ(printer.PrintRecRefund(nullptr, 2, -150, 0, 3, 0x12345678), S_OK);
    EXPECT_EQ(port.Last().command, 0x08);
    // The price keeps its two's complement form, so -150 goes as 6A FF FF FF. Tax 2 becomes 0x82,
    // the null name has length 0, and the article fills four bytes as 78 56 34 12.
    EXPECT_EQ(port.Last().data,
              ItemData(3, 0, static_cast<std::uint32_t>(-150), 0x82, "", 0x12345678));
    EXPECT_EQ(printer.ReceiptState(), rsRefund);

    FakeRegisterPort old;
    old.status.withVersion = false;
    TFiscalPrinterImpl level0(old);
    ASSERT_EQ(level0.Open(1), S_OK);
    ASSERT_EQ(level0.BeginReceipt(), S_OK);
    EXPECT_EQ(
        level0.PrintRecItem(Text(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123").get(), 127, 5, 0, 2, 0xFFFF),
        S_OK);
    // Three things differ or reach their limit at level 0: the name of 30 characters is cut to 25,
    // the article takes two bytes, and tax 127 becomes 0xFF.
    EXPECT_EQ(old.Last().data, ItemData(2, 0, 5, 0xFF, "ABCDEFGHIJKLMNOPQRSTUVWXY", 0xFFFF, false));
}

TEST_F(ReceiptTest, ReceiptCopy)
{
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    ASSERT_EQ(printer.PrintRecItem(Text(L"A").get(), 1, 100, 0, 1, 1), S_OK);
    // The payment has to close the receipt first, because PrintReceiptCopy is refused with
    // eTavroRecOpened while one is open.
    ASSERT_EQ(printer.Payment(ptTavroCashPay, 0, nullptr), S_OK);
    EXPECT_EQ(printer.PrintReceiptCopy(), S_OK) << Code();
    EXPECT_EQ(port.Last().command, 0x1E);
}

} // namespace

// Pure conversions: status answer, firmware levels, counters, dates,
// quantities, discount kinds, error messages.

#include <gtest/gtest.h>

#include <cwchar>

#include "ArgumentConversions.h"
#include "ErrorMessages.h"
#include "FakeRegisterPort.h"
#include "StatusAnswer.h"
#include "TavroError.h"

using namespace Tavro;

namespace {

// Some flags are inverted: a clear bit reads as true. With s0 at 0x00 the drawer, Z-report and
// sum-display flags are all true, while the receipt and tax flags stay false. Polarity therefore
// belongs to each flag, not to the byte.
TEST(StatusAnswer, S0BitsThatMeanOffWhenSet)
{
    FakeStatus answer;
    answer.s0 = 0x00;
    Bytes bytes = answer.Encode();
    StatusRecord status = ParseStatusAnswer(bytes.data(), bytes.size());
    EXPECT_TRUE(status.drawerOpened);
    EXPECT_TRUE(status.zReportPrinted);
    EXPECT_TRUE(status.recSumDisplayEnabled);
    EXPECT_FALSE(status.receiptOpen);
    EXPECT_FALSE(status.turnoverTax);

    // 0xA4 is 0x80 + 0x20 + 0x04, which turns off all three inverted flags at once; 0x04 is the
    // drawer's.
    answer.s0 = 0xA4;
    bytes = answer.Encode();
    status = ParseStatusAnswer(bytes.data(), bytes.size());
    EXPECT_FALSE(status.drawerOpened);
    EXPECT_FALSE(status.zReportPrinted);
    EXPECT_FALSE(status.recSumDisplayEnabled);

    // 0x50 is 0x40 + 0x10, bits that do not overlap 0xA4. These flags have the usual polarity, so
    // a set bit reads as true.
    answer.s0 = 0x50;
    answer.s1 = 0x50;
    bytes = answer.Encode();
    status = ParseStatusAnswer(bytes.data(), bytes.size());
    EXPECT_TRUE(status.receiptOpen);
    EXPECT_TRUE(status.turnoverTax);
    EXPECT_TRUE(status.fiscalMode);
    EXPECT_TRUE(status.onlineModeEnabled);
}

TEST(StatusAnswer, TextsAndVersionAfterTheCountedTexts)
{
    FakeStatus answer;
    answer.serialNumber = "SN00012345";
    answer.fiscalNumber = "0987654321";
    // The bytes must come back unconverted. In the literal, the hyphen also ends the hex escape; a
    // hex digit straight after \x8A would be taken into it.
    answer.firmwareVersion = "\x86\x8A-01";
    const Bytes bytes = answer.Encode();
    const StatusRecord status = ParseStatusAnswer(bytes.data(), bytes.size());
    EXPECT_EQ(status.serialNumber, "SN00012345");
    EXPECT_EQ(status.fiscalNumber, "0987654321");
    EXPECT_EQ(status.firmwareVersion, "\x86\x8A-01");
}

// A text field ends at its first zero byte, not at its full width. The fields start at offsets 2
// and 26, so the zeros land at 6 and 29 and keep "1234" and "FN0", the beginnings of the fake's
// default numbers. Overwriting in place leaves the later offsets unchanged.
TEST(StatusAnswer, ZeroByteEndsATextEarly)
{
    FakeStatus answer;
    Bytes bytes = answer.Encode();
    bytes[2 + 4] = 0;  // serial number after four characters
    bytes[26 + 3] = 0; // fiscal number after three
    const StatusRecord status = ParseStatusAnswer(bytes.data(), bytes.size());
    EXPECT_EQ(status.serialNumber, "1234");
    EXPECT_EQ(status.fiscalNumber, "FN0");
}

TEST(StatusAnswer, ShortAnswersReadAsZero)
{
    FakeStatus answer;
    answer.withVersion = false;
    Bytes bytes = answer.Encode();
    // Without the version field, and cut anywhere down to nothing.
    for (std::size_t length : {bytes.size(), std::size_t(40), std::size_t(30), std::size_t(12),
                               std::size_t(1), std::size_t(0)}) {
        // The length passed in is the limit, whatever the buffer still holds after it. A version
        // that cannot be reached reads as "08-01", not as an empty text.
        const StatusRecord status = ParseStatusAnswer(bytes.data(), length);
        EXPECT_EQ(status.firmwareVersion, "08-01") << length;
    }
    // A null pointer with length 0 is a valid call. Missing status bytes count as 0, so the
    // ordinary flags come out false and the inverted ones true.
    const StatusRecord empty = ParseStatusAnswer(nullptr, 0);
    EXPECT_EQ(empty.serialNumber, "");
    EXPECT_EQ(empty.fiscalNumber, "");
    EXPECT_FALSE(empty.receiptOpen);
    EXPECT_TRUE(empty.drawerOpened); // a clear bit 0x04

    // A counted text whose length runs past the end of the answer.
    Bytes runaway = FakeStatus().Encode();
    // Byte 36 holds a text length, and the version comes after the counted texts. A length of 200
    // points beyond the answer, so the version gets the same "08-01" as when it is absent.
    runaway[36] = 200;
    EXPECT_EQ(ParseStatusAnswer(runaway.data(), runaway.size()).firmwareVersion, "08-01");
}

// The level comes from an exact match on the whole version. A trailing space, an unlisted number
// or an empty text gives level 0.
TEST(StatusAnswer, FirmwareVersionSelectsTheLevel)
{
    struct Case {
        const char* version;
        int level;
    };
    // The register's own bytes (866); the 1251 spellings of the same
    // versions are not what it sends.
    const Case cases[] = {
        {"\x86\x8C-01", 1},  {"\x86\x8C-02", 1}, {"\x86\x8A-01", 2},
        {"\x86\x8C-03", 0},  {"08-01", 0},       {"", 0},
        {"\x86\x8C-01 ", 0}, {"\xC6\xCC-01", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ProtocolLevelOfFirmware(c.version), c.level) << c.version;

    FakeStatus answer;
    answer.firmwareVersion = "\x86\x8A-01";
    const Bytes bytes = answer.Encode();
    EXPECT_EQ(ParseStatusAnswer(bytes.data(), bytes.size()).protocolLevel, 2);
    // Without the field the version falls back to "08-01", which the table above puts at level 0.
    answer.withVersion = false;
    const Bytes old = answer.Encode();
    EXPECT_EQ(ParseStatusAnswer(old.data(), old.size()).protocolLevel, 0);
}

// The low byte comes first and one is subtracted in 16 bits: 0x2A, 0x01 is 0x012A = 298, giving
// "297". A stored 0 wraps round to 65535 instead of going negative.
TEST(Counters, ZReportNumberIsOneBehindTheStoredCounter)
{
    EXPECT_EQ(ZReportNumberText(0x01, 0x00), "0");
    EXPECT_EQ(ZReportNumberText(0x00, 0x00), "65535");
    EXPECT_EQ(ZReportNumberText(0x2A, 0x01), "297");
}

// The low byte comes first here too, but each nibble is a decimal digit: 0x34, 0x12 gives "1234".
// Leading zeros are dropped, though a zero counter still gives "0".
TEST(Counters, ReceiptNumbersArePackedBcd)
{
    EXPECT_EQ(BcdCounterText(0x34, 0x12), "1234");
    EXPECT_EQ(BcdCounterText(0x05, 0x00), "5");
    EXPECT_EQ(BcdCounterText(0x00, 0x00), "0");
    EXPECT_EQ(BcdCounterText(0x0A, 0x00), "10"); // a nibble above 9 weighs as read
}

// The sum is in the first four of the eight bytes. The other four are filled with the opposite
// sign's pattern, so reading all eight would show: 0x2710 must stay 10000 despite the 0xFF bytes,
// and 0xFFFFFF9C must be -100, not 4294967196.
TEST(Counters, CashSumIsSignedLittleEndian)
{
    const std::array<std::uint8_t, 8> positive = {0x10, 0x27, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::array<std::uint8_t, 8> negative = {0x9C, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(CashSumOf(positive), 10000);
    EXPECT_EQ(CashSumOf(negative), -100);
}

// The register's dates have six digits, and "20" goes in before the last two. WithoutCentury drops
// the fifth and sixth characters, so "01082" loses its lone fifth one. SixDigits cuts longer
// input, turns a non-digit into 0 and pads on the right: "12a4" becomes "120400".
TEST(Dates, CenturyComesAndGoes)
{
    EXPECT_EQ(DateTextOfRegisterDigits("150805"), "15082005");
    EXPECT_EQ(WithoutCentury("01082005"), "010805");
    EXPECT_EQ(WithoutCentury("0108"), "0108");
    EXPECT_EQ(WithoutCentury("01082"), "0108");
    EXPECT_EQ(SixDigits("123456789"), "123456");
    EXPECT_EQ(SixDigits("12a4"), "120400");
    EXPECT_EQ(SixDigits(""), "000000");
}

TEST(ItemQuantity, SingleUnitHidesItsQuantityOnlyWhenAsked)
{
    // That only -1 asks for a fractional line is the COM object's rule
    // (tests/fiscal_printer/receipt_test.cpp, "1 is not true").
    struct Case {
        bool partial;
        long count;
        bool printSingle;
        std::uint8_t decimals;
        bool hidden;
    };
    // The quantity is hidden when three things hold together: a whole-unit line, a count of
    // exactly 1, and printSingle off. A fractional line has three decimals, so its 1 means 0.001
    // and must be shown; 1500 means 1.500.
    const Case cases[] = {
        {false, 1, true, 0, false}, {false, 1, false, 0, true},  {true, 1500, false, 3, false},
        {true, 1, false, 3, false}, {false, 2, false, 0, false}, {false, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        const ItemQuantity q = ItemQuantityOf(c.partial, c.count, c.printSingle);
        EXPECT_EQ(q.quantity, static_cast<std::uint32_t>(c.count));
        EXPECT_EQ(q.decimals, c.decimals) << c.partial << "/" << c.count;
        EXPECT_EQ(q.hideQuantity, c.hidden) << c.partial << "/" << c.count << "/" << c.printSingle;
    }
}

// The tax byte is the number plus 0x80, modulo 256: 130 + 128 = 258, which leaves 0x02. The
// discount price is negated, except that the lowest 32-bit value has no positive counterpart and
// comes back as it is.
TEST(ItemQuantity, TaxByteAndDiscountPrice)
{
    EXPECT_EQ(TaxByteOf(0), 0x80);
    EXPECT_EQ(TaxByteOf(1), 0x81);
    EXPECT_EQ(TaxByteOf(130), 0x02);
    EXPECT_EQ(TaxByteOf(-1), 0x7F);
    EXPECT_EQ(DiscountLinePrice(100), -100);
    EXPECT_EQ(DiscountLinePrice(-2147483647L - 1), -2147483647L - 1); // no overflow
}

TEST(Discounts, EnumerationMapsToTheRegistersKinds)
{
    struct Case {
        long type;
        std::uint8_t kind;
        bool discount;
    };
    // Even types are discounts and odd ones are not. The kind is not simply type / 2: types 4 and
    // 5 give kind 3, while 6 and 7 give kind 2.
    const Case cases[] = {{0, 0, true}, {1, 0, false}, {2, 1, true}, {3, 1, false},
                          {4, 3, true}, {5, 3, false}, {6, 2, true}, {7, 2, false}};
    for (const Case& c : cases) {
        DiscountRequest request{};
        ASSERT_TRUE(DiscountRequestOf(c.type, 250, request)) << c.type;
        EXPECT_EQ(request.kind, c.kind) << c.type;
        // A discount is marked by the top bit of the value: 250 is 0xFA, so it becomes 0x800000FA.
        EXPECT_EQ(request.value, c.discount ? 0x800000FAu : 250u) << c.type;
    }
    DiscountRequest request{};
    EXPECT_FALSE(DiscountRequestOf(8, 1, request));
    EXPECT_FALSE(DiscountRequestOf(-1, 1, request));
}

// A sum of 0 is a request to pay everything, not a payment of nothing. Otherwise the top bit is
// kept clear: -1 is 0xFFFFFFFF and comes out as 0x7FFFFFFF.
TEST(Payments, ZeroPaysTheRest)
{
    EXPECT_TRUE(PaymentAmountOf(0).payAll);
    EXPECT_EQ(PaymentAmountOf(0).sum, 0u);
    EXPECT_FALSE(PaymentAmountOf(500).payAll);
    EXPECT_EQ(PaymentAmountOf(-1).sum, 0x7FFFFFFFu);
}

// The texts themselves, character for character, are on the golden page
// docs/errors.md, which the documentation test holds to this table.
TEST(ErrorMessages, EveryCodeHasATextAndNothingOutsideIsRead)
{
    for (long code = 0; code < kTavroErrorCount; ++code) {
        // This has to be an ASSERT: it ends the test on a null text, which wcslen must not be
        // given.
        ASSERT_NE(TavroErrorMessage(code), nullptr) << code;
        EXPECT_GT(std::wcslen(TavroErrorMessage(code)), 0u) << code;
    }
    // Code 1's text is also the answer for codes outside the table, tested just below it at -1 and
    // just above it at kTavroErrorCount.
    EXPECT_STREQ(TavroErrorMessage(37), TavroErrorMessage(1));
    EXPECT_STREQ(TavroErrorMessage(-1), TavroErrorMessage(1));
    EXPECT_STREQ(TavroErrorMessage(kTavroErrorCount), TavroErrorMessage(1));
}

} // namespace

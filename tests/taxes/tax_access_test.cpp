// The fiscal printer's tax members of its companion interface: the rate
// table read as a 24-byte value, the table written from 16-bit rates, and
// the number of tax groups.

#include <functional>

#include "CompanionFixture.h"

namespace {

using TaxAccessTest = CompanionTest;

TEST_F(TaxAccessTest, RatesComeAsSixThirtyTwoBitNumbers)
{
    OpenPrinter();
    SetRateTable({2000, 0, 1000, 0, 0xFFFF, 0});
    UniqueBstr rates;
    long type = -1;
    ASSERT_EQ(printer.GetTaxRates(rates.put(), &type), S_OK);
    EXPECT_EQ(Code(), 0);
    EXPECT_EQ(::SysStringByteLen(rates.get()), 24u);
    // Unsigned 16-bit rates, widened without a sign.
    EXPECT_EQ(Numbers(rates.get()), (std::vector<std::int32_t>{2000, 0, 1000, 0, 65535, 0}));
    EXPECT_EQ(type, 0);
    ASSERT_EQ(port.requests.size(), 2u);
    EXPECT_EQ(port.requests[0].command, kReadMemoryCommand);
    EXPECT_EQ(port.requests[0].data, (Bytes{0x50, 0x01, 0x10, 12}));
    EXPECT_EQ(port.requests[1].command, 0x00) << "the tax type comes from the status";
}

TEST_F(TaxAccessTest, TaxTypeFollowsTheStatus)
{
    port.status.s0 = 0x10;
    OpenPrinter();
    UniqueBstr rates;
    long type = -1;
    ASSERT_EQ(printer.GetTaxRates(rates.put(), &type), S_OK);
    EXPECT_EQ(type, 1);
}

TEST_F(TaxAccessTest, FailedReads)
{
    OpenPrinter();
    // The rates cannot be read: nothing is handed out.
    BSTR rates = reinterpret_cast<BSTR>(1);
    long type = -1;
    port.Script(kReadMemoryCommand, Reply::Error(16));
    EXPECT_EQ(printer.GetTaxRates(&rates, &type), S_FALSE);
    EXPECT_EQ(rates, reinterpret_cast<BSTR>(1));
    EXPECT_EQ(Code(), eTavroCommandDenied);
    port.memory[kTaxRatesAddress] = Bytes(11, 0);
    EXPECT_EQ(printer.GetTaxRates(&rates, &type), S_FALSE);
    EXPECT_EQ(rates, reinterpret_cast<BSTR>(1));
    EXPECT_EQ(Code(), eTavroProtocol);

    // The status query after the rates fails: the caller owns the rates
    // already given, the tax type is not written.
    SetRateTable({1800, 0, 0, 0, 0, 0});
    port.Script(0x00, Reply::Quiet());
    UniqueBstr given;
    EXPECT_EQ(printer.GetTaxRates(given.put(), &type), S_FALSE);
    EXPECT_EQ(Numbers(given.get()), (std::vector<std::int32_t>{1800, 0, 0, 0, 0, 0}));
    EXPECT_EQ(type, -1);
    EXPECT_EQ(Code(), eTavroNoAnswer);

    EXPECT_EQ(printer.GetTaxRates(nullptr, &type), E_POINTER);
    EXPECT_EQ(printer.GetTaxRates(given.put(), nullptr), E_POINTER);
}

// What reaches the register for a table: password (low 16 bits), count,
// the rates as given, then 2 decimals with the tax-added bit 0x10.
TEST_F(TaxAccessTest, SetTaxRatesSendsTheTable)
{
    const std::uint8_t table[12] = {0xD0, 0x07, 0x00, 0x00, 0xE8, 0x03,
                                    0,    0,    0x34, 0x12, 0xFF, 0xFF};
    const struct {
        const char* what;
        bool level0;
        long password;
        long taxType;
        UINT bytes;
        long count;
        Bytes sent;
    } cases[] = {
        // The highest programming password the register can store.
        {"six rates at level 0, tax included",
         true,
         0xFF,
         0,
         12,
         6,
         {0xFF, 0x00, 6, 0xD0, 0x07, 0, 0, 0xE8, 0x03, 0, 0, 0x34, 0x12, 0xFF, 0xFF, 0x02}},
        {"level 1 sends five",
         false,
         30,
         1,
         12,
         6,
         {30, 0, 5, 0xD0, 0x07, 0, 0, 0xE8, 0x03, 0, 0, 0x34, 0x12, 0x12}},
        {"any other type adds the tax", true, 0, 7, 12, 2, {0, 0, 2, 0xD0, 0x07, 0, 0, 0x12}},
        {"a shorter value counts as zeros",
         true,
         0,
         0,
         3,
         3,
         {0, 0, 3, 0xD0, 0x07, 0x00, 0, 0, 0, 0x02}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        FakeRegisterPort fresh;
        fresh.status.withVersion = !row.level0;
        TFiscalPrinterImpl other(fresh);
        ASSERT_EQ(other.Open(1), S_OK);
        fresh.ClearRequests();
        const UniqueBstr value = UniqueBstr::FromBytes(table, row.bytes);
        EXPECT_EQ(other.SetTaxRates(row.password, value.get(), row.taxType, row.count), S_OK);
        ASSERT_EQ(fresh.requests.size(), 1u);
        EXPECT_EQ(fresh.Last().command, kSetTaxRatesCommand);
        EXPECT_EQ(fresh.Last().data, row.sent);
    }
}

TEST_F(TaxAccessTest, SetTaxRatesRefusals)
{
    const UniqueBstr value = UniqueBstr::FromBytes("\0\0\0\0\0\0\0\0\0\0\0\0", 12);
    EXPECT_EQ(printer.SetTaxRates(0, value.get(), 0, 6), S_FALSE);
    EXPECT_EQ(Code(), eTavroNotConnected);

    OpenPrinter();
    // A count outside 1 to 6, judged whole: nothing is sent.
    for (long count : {0L, 7L, -1L, 262L}) {
        EXPECT_EQ(printer.SetTaxRates(0, value.get(), 0, count), S_FALSE) << count;
        EXPECT_EQ(Code(), eTavroBadParam) << count;
    }
    EXPECT_TRUE(port.requests.empty());

    // The register refuses the password.
    port.Script(kSetTaxRatesCommand, Reply::Error(kWrongPasswordByte));
    EXPECT_EQ(printer.SetTaxRates(99, value.get(), 0, 6), S_FALSE);
    EXPECT_EQ(Code(), eTavroWrongPass);

    // An open receipt: refused before any exchange.
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    port.ClearRequests();
    EXPECT_EQ(printer.SetTaxRates(0, value.get(), 0, 6), S_FALSE);
    EXPECT_EQ(Code(), eTavroRecOpened);
    EXPECT_TRUE(port.requests.empty());
}

TEST_F(TaxAccessTest, TaxCountByProtocolLevel)
{
    long count = -1;
    EXPECT_EQ(printer.GetTaxCount(&count), S_FALSE);
    EXPECT_EQ(Code(), eTavroNotConnected);
    EXPECT_EQ(printer.get_TaxCount(&count), S_FALSE);

    OpenAtLevel0();
    EXPECT_EQ(printer.get_TaxCount(&count), S_OK);
    EXPECT_EQ(count, 6);
    ASSERT_EQ(printer.Close(), S_OK);
    port.status.withVersion = true; // "ЖМ-01"
    OpenPrinter();
    EXPECT_EQ(printer.GetTaxCount(&count), S_OK);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(Code(), 0);
    EXPECT_TRUE(port.requests.empty()) << "a question to the object's own state";
    EXPECT_EQ(printer.get_TaxCount(nullptr), E_POINTER);
}

} // namespace

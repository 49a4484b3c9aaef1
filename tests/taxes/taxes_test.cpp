// The Taxes object: an editable copy of the register's tax table, filled
// through the fiscal printer's companion interface and written back by
// Save.

#include "CompanionFixture.h"
#include "TaxesImpl.h"

namespace {

// Drives the tax object against the fixture's printer and a port that records requests, so the
// tests can check both the value returned by a call and the bytes it caused to be sent.
class TaxesTest : public CompanionTest {
protected:
    // Starts unattached, and as a member of the derived class it is destroyed before the base
    // fixture's members, so a reference it still holds is dropped while they exist.
    TTaxesImpl taxes;

    // Opens at level 0, where all six rates reach the register, and
    // attaches the object to a table of 20.00 and 10.00 percent.
    void AttachAtLevel0()
    {
        // The port must be open and the table in place before Init, because Init fills the object
        // from the register at once.
        OpenAtLevel0();
        SetRateTable({2000, 0, 1000, 0, 0, 0});
        ASSERT_EQ(taxes.Init(NewReference()), S_OK);
        // Forgets the traffic of opening and filling, so request counts in the tests cover the
        // calls made afterwards.
        port.ClearRequests();
    }

    // Reads one rate back through the interface. The starting -1 is also a rate SetTax accepts, so
    // a failed call is told by the S_OK expectation, not by the value.
    long Rate(long TaxNum)
    {
        long value = -1;
        EXPECT_EQ(taxes.Rates(TaxNum, &value), S_OK) << TaxNum;
        return value;
    }

    // VARIANT_TRUE is -1 and VARIANT_FALSE is 0, so the starting 1 is neither: a getter that
    // returned S_OK without writing its output fails the second expectation.
    bool Modified()
    {
        VARIANT_BOOL value = 1;
        EXPECT_EQ(taxes.get_Modified(&value), S_OK);
        EXPECT_TRUE(value == VARIANT_TRUE || value == VARIANT_FALSE);
        return value == VARIANT_TRUE;
    }

    long TaxType()
    {
        long value = -1;
        EXPECT_EQ(taxes.get_TaxType(&value), S_OK);
        return value;
    }
};

TEST_F(TaxesTest, InitReadsTheTable)
{
    // Must be set before Init reads the status: with 0x10 in s0 the tax type comes out as 1, while
    // without it the other tests get 0.
    port.status.s0 = 0x10;
    AttachAtLevel0();
    EXPECT_EQ(access.references, 1u) << "the object keeps the reference it was given";
    EXPECT_EQ(Rate(0), 2000);
    EXPECT_EQ(Rate(2), 1000);
    EXPECT_EQ(Rate(5), 0);
    EXPECT_EQ(TaxType(), 1);
    EXPECT_FALSE(Modified());
}

TEST_F(TaxesTest, IndexesAndTaxTypesOutOfRangeChangeNothing)
{
    AttachAtLevel0();
    long value = -1;
    EXPECT_EQ(taxes.SetTax(6, 100), E_INVALIDARG);
    EXPECT_EQ(taxes.SetTax(-1, 100), E_INVALIDARG);
    EXPECT_EQ(taxes.Rates(-1, &value), E_INVALIDARG);
    EXPECT_EQ(taxes.Rates(6, &value), E_INVALIDARG);
    // The refused index calls left the output untouched, so the starting -1 survives.
    EXPECT_EQ(value, -1);
    EXPECT_EQ(taxes.put_TaxType(2), E_INVALIDARG);
    EXPECT_EQ(taxes.put_TaxType(-1), E_INVALIDARG);
    EXPECT_FALSE(Modified());
    EXPECT_EQ(TaxType(), 0);
    // The index is valid here, which leaves the null output as the reason for the refusal.
    EXPECT_EQ(taxes.Rates(0, nullptr), E_POINTER);
}

TEST_F(TaxesTest, LocalChangesSurviveRefresh)
{
    AttachAtLevel0();
    EXPECT_EQ(taxes.SetTax(0, 1500), S_OK);
    EXPECT_TRUE(Modified());
    // The register now differs from the object in every slot, so a reload would show in both rates
    // read below.
    SetRateTable({1, 1, 1, 1, 1, 1});
    EXPECT_EQ(taxes.Refresh(), S_OK);
    EXPECT_TRUE(port.requests.empty()) << "no reload while modified";
    EXPECT_EQ(Rate(0), 1500);
    EXPECT_EQ(Rate(2), 1000);
}

TEST_F(TaxesTest, TaxTypeChangeMarksModified)
{
    AttachAtLevel0();
    EXPECT_EQ(taxes.put_TaxType(1), S_OK);
    EXPECT_TRUE(Modified());
    EXPECT_EQ(TaxType(), 1);
    ASSERT_EQ(taxes.Save(0), S_OK);
    // Type 1 ends the request with 0x12, where the type 0 tables elsewhere end with 0x02: the two
    // differ by the bit 0x10.
    EXPECT_EQ(port.Last().data.back(), 0x12) << "tax added to the price";
}

TEST_F(TaxesTest, SaveSendsTheWholeTableOnce)
{
    AttachAtLevel0();
    ASSERT_EQ(taxes.SetTax(1, 1800), S_OK);
    ASSERT_EQ(taxes.Save(5), S_OK);
    EXPECT_EQ(Code(), 0);
    ASSERT_EQ(port.requests.size(), 1u) << "the table is not read back";
    EXPECT_EQ(port.Last().command, kSetTaxRatesCommand);
    // The argument 5 goes first as 05 00, then the count 6, then six rates with the low byte
    // first: 2000 is 0x07D0 and goes as D0 07, the edited 1800 is 08 07, 1000 is E8 03.
    EXPECT_EQ(port.Last().data,
              (Bytes{0x05, 0x00, 6, 0xD0, 0x07, 0x08, 0x07, 0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0x02}));
    EXPECT_FALSE(Modified());

    // The next refresh reads the register again.
    SetRateTable({2000, 1700, 1000, 0, 0, 0});
    // This reload happens because the successful Save cleared the modified mark; with the mark
    // still set, Refresh would keep the local 1800.
    EXPECT_EQ(taxes.Refresh(), S_OK);
    EXPECT_EQ(Rate(1), 1700);
}

// A rate the register's 16-bit field cannot hold would reach it cut or
// with its sign lost: the table is refused whole with nothing sent, and the
// edits stay for the caller to mend.
TEST_F(TaxesTest, RatesOutsideTheRegistersFieldAreRefused)
{
    // The fourth rate is the lowest 32-bit long. It is written as a subtraction because 2147483648
    // does not fit that type and so cannot simply be negated as a literal.
    const struct {
        long TaxNum;
        long TaxRate;
    } cases[] = {
        {1, 70000}, // would go out as 4464
        {0, 65536}, // as 0
        {5, -1},    // as 65535
        {2, -2147483647 - 1},
        {3, 2147483647},
    };
    AttachAtLevel0();
    for (const auto& c : cases) {
        // Watches a slot the case does not edit: slot 1 when slot 0 is edited, otherwise slot 0.
        // It is read anew each turn, since mended rates of 1200 stay in the table.
        const long before = Rate(c.TaxNum == 0 ? 1 : 0);
        // SetTax checks the index but takes a rate of any size; the range is checked when Save is
        // called.
        ASSERT_EQ(taxes.SetTax(c.TaxNum, c.TaxRate), S_OK) << c.TaxRate;
        EXPECT_EQ(taxes.Save(0), S_FALSE) << c.TaxRate;
        EXPECT_EQ(Code(), eTavroBadParam) << c.TaxRate;
        EXPECT_EQ(Message(), L"Недопустимое значение параметра функции.") << c.TaxRate;
        EXPECT_TRUE(port.requests.empty()) << c.TaxRate << ": no byte written";
        EXPECT_TRUE(Modified()) << c.TaxRate;
        EXPECT_EQ(Rate(c.TaxNum), c.TaxRate) << "the edit stays";
        EXPECT_EQ(Rate(c.TaxNum == 0 ? 1 : 0), before) << "the rest of the table too";
        // Mended, the table goes out.
        ASSERT_EQ(taxes.SetTax(c.TaxNum, 1200), S_OK);
        // Besides proving that a mended table is accepted, this clears the modified mark, so the
        // next case has to set it again by itself.
        EXPECT_EQ(taxes.Save(0), S_OK) << c.TaxRate;
        EXPECT_EQ(CountOf(kSetTaxRatesCommand), 1u) << c.TaxRate;
        EXPECT_FALSE(Modified());
        port.ClearRequests();
    }
}

TEST_F(TaxesTest, TheEdgesOfTheRateFieldAreSent)
{
    AttachAtLevel0();
    ASSERT_EQ(taxes.SetTax(0, 0), S_OK);
    ASSERT_EQ(taxes.SetTax(5, 65535), S_OK);
    ASSERT_EQ(taxes.Save(0), S_OK);
    // Both ends of the range pass unchanged: 0 goes as 00 00 and 65535 as FF FF, with the
    // untouched 1000 between them.
    EXPECT_EQ(port.Last().data,
              (Bytes{0, 0, 6, 0, 0, 0, 0, 0xE8, 0x03, 0, 0, 0, 0, 0xFF, 0xFF, 0x02}));
}

// The refusal of a bad rate follows the printer's own order: a closed port
// or an open receipt is told first, and nothing is sent either way.
TEST_F(TaxesTest, ABadRateOnAnOpenReceiptOrAClosedPort)
{
    AttachAtLevel0();
    ASSERT_EQ(taxes.SetTax(1, 70000), S_OK);
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    port.ClearRequests();
    EXPECT_EQ(taxes.Save(0), S_FALSE);
    // The table still holds 70000, yet the open receipt is the error reported, so the receipt is
    // checked before the rates.
    EXPECT_EQ(Code(), eTavroRecOpened);
    ASSERT_EQ(printer.Close(), S_OK);
    port.ClearRequests();
    EXPECT_EQ(taxes.Save(0), S_FALSE);
    // With the port closed the same bad table gives yet another code, again ahead of the complaint
    // about the rate.
    EXPECT_EQ(Code(), eTavroNotConnected);
    EXPECT_TRUE(port.requests.empty());
    EXPECT_EQ(Rate(1), 70000);
    EXPECT_TRUE(Modified());
}

TEST_F(TaxesTest, SaveSendsAnUnmodifiedTableToo)
{
    AttachAtLevel0();
    ASSERT_EQ(taxes.Save(0), S_OK);
    // Comparing the full command list proves that one request went out and no read followed it.
    EXPECT_EQ(port.Commands(), (std::vector<std::uint8_t>{kSetTaxRatesCommand}));
}

TEST_F(TaxesTest, SaveAtLevelOneSendsFiveRates)
{
    // Opened this way the printer takes five rates: the count byte below is 5 and ten rate bytes
    // follow it, one pair fewer than at level 0.
    OpenPrinter();
    SetRateTable({2000, 1000, 0, 0, 0, 0});
    ASSERT_EQ(taxes.Init(NewReference()), S_OK);
    ASSERT_EQ(taxes.Save(0), S_OK);
    EXPECT_EQ(port.Last().data, (Bytes{0, 0, 5, 0xD0, 0x07, 0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0x02}));
}

TEST_F(TaxesTest, RefusedSaveStaysModified)
{
    AttachAtLevel0();
    ASSERT_EQ(taxes.SetTax(3, 500), S_OK);
    // The register answers with an error this time, so the request is sent and refused by the
    // device, unlike the open receipt further down.
    port.Script(kSetTaxRatesCommand, Reply::Error(kWrongPasswordByte));
    EXPECT_EQ(taxes.Save(1), S_FALSE);
    EXPECT_TRUE(Modified());
    EXPECT_EQ(Code(), eTavroWrongPass);
    EXPECT_EQ(Rate(3), 500);

    // An open receipt: refused by the printer without an exchange.
    ASSERT_EQ(printer.BeginReceipt(), S_OK);
    port.ClearRequests();
    EXPECT_EQ(taxes.Save(0), S_FALSE);
    EXPECT_EQ(Code(), eTavroRecOpened);
    EXPECT_EQ(CountOf(kSetTaxRatesCommand), 0u);
    EXPECT_TRUE(Modified());
}

TEST_F(TaxesTest, CountFollowsThePrinter)
{
    AttachAtLevel0();
    long count = -1;
    EXPECT_EQ(taxes.get_Count(&count), S_OK);
    EXPECT_EQ(count, 6);
    ASSERT_EQ(printer.Close(), S_OK);
    EXPECT_EQ(taxes.get_Count(&count), S_FALSE);
    EXPECT_EQ(Code(), eTavroNotConnected);
    // Has to be set before the printer is opened again. The count then drops from 6 to 5 with the
    // same tax object, so it follows the connection and not the stored table.
    port.status.withVersion = true;
    ASSERT_EQ(printer.Open(1), S_OK);
    EXPECT_EQ(taxes.get_Count(&count), S_OK);
    EXPECT_EQ(count, 5);
}

TEST_F(TaxesTest, AFailedRefreshChangesNothing)
{
    port.status.s0 = 0x10;
    AttachAtLevel0();
    SetRateTable({9, 9, 9, 9, 9, 9});
    // Rates and status both differ from what the object holds, so taking either one from a
    // half-finished refresh would show as a 9 or as tax type 0.
    port.status.s0 = 0x00;
    port.Script(kReadMemoryCommand, Reply::Quiet());
    EXPECT_EQ(taxes.Refresh(), E_FAIL);
    EXPECT_EQ(Rate(0), 2000);
    EXPECT_EQ(TaxType(), 1);

    // Rates read but the status query failed: still nothing taken.
    port.Script(0x00, Reply::Quiet());
    // The rates could be read this time, so 2000 staying in place shows they are held back until
    // the status has arrived as well.
    EXPECT_EQ(taxes.Refresh(), E_FAIL);
    EXPECT_EQ(Rate(0), 2000);
    EXPECT_EQ(TaxType(), 1);

    // With no failure scripted for this call, the new rates and the new tax type are taken
    // together.
    EXPECT_EQ(taxes.Refresh(), S_OK);
    EXPECT_EQ(Rate(0), 9);
    EXPECT_EQ(TaxType(), 0);
}

TEST_F(TaxesTest, InitDropsLocalChangesAndReportsAFailedFilling)
{
    EXPECT_EQ(taxes.SetTax(0, 5), S_OK);
    // The port is closed: the filling fails, the object is attached anyway.
    EXPECT_EQ(taxes.Init(NewReference()), E_FAIL);
    // Init drops the modified mark even though the filling failed, but the rate 5 itself stays in
    // the table. With the mark gone, the later Refresh is free to replace it.
    EXPECT_FALSE(Modified());
    EXPECT_EQ(access.references, 1u);
    EXPECT_EQ(Rate(0), 5);
    OpenPrinter();
    SetRateTable({2000, 0, 0, 0, 0, 0});
    EXPECT_EQ(taxes.Refresh(), S_OK);
    EXPECT_EQ(Rate(0), 2000);
}

TEST_F(TaxesTest, WithoutAPrinterOnlyTheLocalMembersWork)
{
    long value = -1;
    // E_UNEXPECTED stands for "no printer attached", as distinct from the S_FALSE that an attached
    // but closed printer gives.
    EXPECT_EQ(taxes.Save(0), E_UNEXPECTED);
    EXPECT_EQ(taxes.get_Count(&value), E_UNEXPECTED);
    EXPECT_EQ(taxes.Refresh(), E_UNEXPECTED);
    EXPECT_EQ(taxes.SetTax(4, 1200), S_OK);
    EXPECT_EQ(Rate(4), 1200);
    EXPECT_EQ(taxes.Refresh(), E_UNEXPECTED) << "even while modified";
    EXPECT_EQ(taxes.put_TaxType(1), S_OK);
    EXPECT_EQ(TaxType(), 1);
    EXPECT_TRUE(Modified());
    EXPECT_TRUE(port.requests.empty());
}

TEST_F(TaxesTest, ReleasesItsReferenceWhenDestroyed)
{
    OpenPrinter();
    {
        // Lives in an inner block so that its destructor runs before the last check of the
        // reference count.
        TTaxesImpl held;
        ASSERT_EQ(held.Init(NewReference()), S_OK);
        EXPECT_EQ(access.references, 1u);
    }
    EXPECT_EQ(access.references, 0u);
}

} // namespace

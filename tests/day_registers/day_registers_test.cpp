// The day's registers: the fiscal printer's GetDayRegisters and its 48-byte
// value, and the DayRegisters object filled from it.

#include "CompanionFixture.h"
#include "DayRegistersImpl.h"

#include <functional>

namespace {

using DayRegistersAccessTest = CompanionTest;

TEST_F(DayRegistersAccessTest, ValueHoldsSalesThenRefundsAsThirtyTwoBitNumbers)
{
    OpenPrinter();
    // The fifth byte of each record is not part of the amount.
    SetDayRecords(kDaySalesAddress, {100, 200, 0, -5, 0x7FFFFFFF, 50}, 0xEE);
    // The four different bytes of 0x12345678 would show a wrong byte order, as -5 above would show
    // a lost sign.
    SetDayRecords(kDayRefundsAddress, {1, 2, 3, 4, 5, 0x12345678}, 0x01);
    UniqueBstr values;
    ASSERT_EQ(printer.GetDayRegisters(values.put()), S_OK);
    EXPECT_EQ(Code(), 0);
    // Twelve numbers of four bytes each. The BSTR carries binary data, so its length is taken in
    // bytes and not in characters.
    EXPECT_EQ(::SysStringByteLen(values.get()), 48u);
    EXPECT_EQ(Numbers(values.get()), (std::vector<std::int32_t>{100, 200, 0, -5, 0x7FFFFFFF, 50, 1,
                                                                2, 3, 4, 5, 0x12345678}));

    // Sales first, then refunds: 30 bytes of area 0x10 each.
    ASSERT_EQ(port.requests.size(), 2u);
    EXPECT_EQ(port.requests[0].command, kReadMemoryCommand);
    // Six records of five bytes make the 30: four bytes of amount and the one left out.
    EXPECT_EQ(port.requests[0].data, (Bytes{0x1D, 0x30, 0x10, 30}));
    EXPECT_EQ(port.requests[1].data, (Bytes{0xAD, 0x30, 0x10, 30}));
}

// Whichever read fails, the caller receives nothing and the reason is in
// the error code.
TEST_F(DayRegistersAccessTest, AFailedReadGivesNoValue)
{
    const struct {
        const char* what;
        std::function<void(FakeRegisterPort&)> fault;
        long code;
    } cases[] = {
        {"sales refused",
         [](FakeRegisterPort& p) { p.Script(kReadMemoryCommand, Reply::Error(16)); }, 16},
        {"refunds silent",
         [](FakeRegisterPort& p) {
             // Scripted replies are used in order, so this good one serves the sales read and
             // leaves the silence for the refunds read.
             p.Script(kReadMemoryCommand, Reply::Ok(Bytes(30, 0)));
             p.Script(kReadMemoryCommand, Reply::Quiet());
         },
         eTavroNoAnswer},
        {"short sales answer",
         [](FakeRegisterPort& p) { p.memory[kDaySalesAddress] = Bytes(29, 0); }, eTavroProtocol},
        {"short refunds answer",
         [](FakeRegisterPort& p) { p.memory[kDayRefundsAddress] = Bytes(5, 0); }, eTavroProtocol},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // A new port and printer for each row, so an unused reply or a shortened area cannot reach
        // the next one.
        FakeRegisterPort fresh;
        TFiscalPrinterImpl other(fresh);
        ASSERT_EQ(other.Open(1), S_OK);
        row.fault(fresh);
        // A marker that must not be read or freed. Starting from null, a method that cleared the
        // pointer would look the same as one that left it alone.
        BSTR values = reinterpret_cast<BSTR>(1);
        EXPECT_EQ(other.GetDayRegisters(&values), S_FALSE);
        EXPECT_EQ(values, reinterpret_cast<BSTR>(1)) << "not written";
        long code = -1;
        other.get_ErrorCode(&code);
        EXPECT_EQ(code, row.code);
    }
}

TEST_F(DayRegistersAccessTest, ClosedPort)
{
    BSTR values = nullptr;
    EXPECT_EQ(printer.GetDayRegisters(&values), S_FALSE);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(Code(), eTavroNotConnected);
    EXPECT_TRUE(port.requests.empty());
    // The port is still closed, so E_POINTER shows that the null check comes before the check of
    // the connection.
    EXPECT_EQ(printer.GetDayRegisters(nullptr), E_POINTER);
}

class DayRegistersTest : public CompanionTest {
protected:
    // Being a member of the derived class, it is destroyed before the members of CompanionTest, so
    // its reference is given back while they still exist.
    TDayRegistersImpl registers;

    long Read(HRESULT (STDMETHODCALLTYPE TDayRegistersImpl::*member)(long, long*), long TaxNum)
    {
        // Starting at -1 exposes a call that returns S_OK without writing. The check is an EXPECT
        // because a fatal assertion cannot be used in a function that returns a value.
        long value = -1;
        EXPECT_EQ((registers.*member)(TaxNum, &value), S_OK) << TaxNum;
        return value;
    }

    long Get(HRESULT (STDMETHODCALLTYPE TDayRegistersImpl::*member)(long*))
    {
        long value = -1;
        EXPECT_EQ((registers.*member)(&value), S_OK);
        return value;
    }
};

TEST_F(DayRegistersTest, InitFillsTheSnapshot)
{
    OpenPrinter();
    SetDayRecords(kDaySalesAddress, {100, 200, 0, 0, 0, 50}, 0x99);
    SetDayRecords(kDayRefundsAddress, {0, 30, 0, 0, 0, 0});
    ASSERT_EQ(registers.Init(NewReference()), S_OK);
    EXPECT_EQ(access.references, 1u) << "the object keeps the reference it was given";
    EXPECT_EQ(Get(&TDayRegistersImpl::get_Total), 350);
    EXPECT_EQ(Get(&TDayRegistersImpl::get_RefundTotal), 30);
    EXPECT_EQ(Read(&TDayRegistersImpl::Sales, 0), 100);
    EXPECT_EQ(Read(&TDayRegistersImpl::Sales, 5), 50);
    EXPECT_EQ(Read(&TDayRegistersImpl::Refunds, 1), 30);
    long value = -1;
    // Valid indices are 0 to 5, so -1 and 6 are the nearest wrong ones. The shared value is
    // checked after the loop to show that no refused call wrote to it.
    for (long bad : {-1L, 6L, 0x7FFFFFFFL}) {
        EXPECT_EQ(registers.Sales(bad, &value), E_INVALIDARG) << bad;
        EXPECT_EQ(registers.Refunds(bad, &value), E_INVALIDARG) << bad;
    }
    EXPECT_EQ(value, -1);
    EXPECT_EQ(registers.Sales(0, nullptr), E_POINTER);

    // Between refreshes nothing talks to the register.
    port.ClearRequests();
    SetDayRecords(kDaySalesAddress, {1, 1, 1, 1, 1, 1});
    EXPECT_EQ(Get(&TDayRegistersImpl::get_Total), 350);
    EXPECT_TRUE(port.requests.empty());
    ASSERT_EQ(registers.Refresh(), S_OK);
    EXPECT_EQ(Get(&TDayRegistersImpl::get_Total), 6);
}

TEST_F(DayRegistersTest, TotalsWrapAroundAtThirtyTwoBits)
{
    OpenPrinter();
    SetDayRecords(kDaySalesAddress, {0x7FFFFFFF, 1, 0, 0, 0, 0});
    SetDayRecords(kDayRefundsAddress, {-1, -1, 0, 0, 0, 0});
    ASSERT_EQ(registers.Init(NewReference()), S_OK);
    // 0x7FFFFFFF + 1 gives 0x80000000, which is INT32_MIN as a signed number; the refunds, -1 +
    // -1, make -2.
    EXPECT_EQ(Get(&TDayRegistersImpl::get_Total), static_cast<long>(INT32_MIN));
    EXPECT_EQ(Get(&TDayRegistersImpl::get_RefundTotal), -2);
}

TEST_F(DayRegistersTest, CountIsSixAtEveryLevel)
{
    EXPECT_EQ(Get(&TDayRegistersImpl::get_Count), 6) << "not initialised";
    OpenAtLevel0();
    ASSERT_EQ(registers.Init(NewReference()), S_OK);
    EXPECT_EQ(Get(&TDayRegistersImpl::get_Count), 6);
    ASSERT_EQ(printer.Close(), S_OK);
    ASSERT_EQ(printer.Open(1), S_OK); // level 1 firmware
    EXPECT_EQ(Get(&TDayRegistersImpl::get_Count), 6);
}

TEST_F(DayRegistersTest, AFailedRefreshKeepsThePreviousSnapshot)
{
    OpenPrinter();
    SetDayRecords(kDaySalesAddress, {10, 0, 0, 0, 0, 0});
    ASSERT_EQ(registers.Init(NewReference()), S_OK);
    SetDayRecords(kDaySalesAddress, {99, 0, 0, 0, 0, 0});
    // Three sales figures are in play: 10 in the old snapshot, 99 in memory and 0 in this scripted
    // answer. The sales read succeeds and the refunds read meets silence, so finding 10 afterwards
    // proves that the sales were not stored on their own.
    port.Script(kReadMemoryCommand, Reply::Ok(Bytes(30, 0)));
    port.Script(kReadMemoryCommand, Reply::Quiet());
    // Refresh reports E_FAIL where the printer's own method gives S_FALSE; the reason is still
    // left in the printer's error code.
    EXPECT_EQ(registers.Refresh(), E_FAIL);
    EXPECT_EQ(Code(), eTavroNoAnswer);
    EXPECT_EQ(Read(&TDayRegistersImpl::Sales, 0), 10) << "not half updated";

    ASSERT_EQ(printer.Close(), S_OK);
    EXPECT_EQ(registers.Refresh(), E_FAIL);
    EXPECT_EQ(Code(), eTavroNotConnected);
    EXPECT_EQ(Read(&TDayRegistersImpl::Sales, 0), 10);
}

// A first filling that fails still attaches the object: the next refresh
// works.
TEST_F(DayRegistersTest, InitThatCannotReadKeepsThePrinter)
{
    EXPECT_EQ(registers.Init(NewReference()), E_FAIL);
    EXPECT_EQ(access.references, 1u);
    EXPECT_EQ(Get(&TDayRegistersImpl::get_Total), 0);
    OpenPrinter();
    SetDayRecords(kDaySalesAddress, {7, 0, 0, 0, 0, 0});
    EXPECT_EQ(registers.Refresh(), S_OK);
    EXPECT_EQ(Get(&TDayRegistersImpl::get_Total), 7);
}

TEST_F(DayRegistersTest, WithoutAPrinter)
{
    // E_UNEXPECTED tells an object with no printer attached from one whose printer could not be
    // read, which gives E_FAIL. The getters still answer S_OK, with zeros.
    EXPECT_EQ(registers.Refresh(), E_UNEXPECTED);
    EXPECT_EQ(Get(&TDayRegistersImpl::get_Total), 0);
    EXPECT_EQ(Get(&TDayRegistersImpl::get_RefundTotal), 0);
    EXPECT_EQ(Read(&TDayRegistersImpl::Refunds, 3), 0);
}

TEST_F(DayRegistersTest, ReleasesItsReferenceWhenDestroyed)
{
    OpenPrinter();
    {
        // A local object in its own block, because the fixture's registers outlives the test body
        // and its release could not be checked here.
        TDayRegistersImpl held;
        ASSERT_EQ(held.Init(NewReference()), S_OK);
        EXPECT_EQ(access.references, 1u);
    }
    EXPECT_EQ(access.references, 0u);
}

} // namespace

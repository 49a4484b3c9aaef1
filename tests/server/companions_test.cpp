// The fiscal printer's Taxes and DayRegisters properties: the companions
// are created through the component runtime by class identifier (here the
// server's own class objects, made known to the runtime for this process),
// attached to the printer, cached uncounted, and refreshed at every read
// while a client holds them. The printer runs on a fake register.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "CompanionFixture.h"
#include "ServerLibrary.h"

using Vudadaza_tlb::IDayRegisters;
using Vudadaza_tlb::ITaxes;

namespace {

// Makes the server's class object of `clsid` known to the runtime of this
// process for the life of the guard.
class ClassRegistration {
public:
    explicit ClassRegistration(REFCLSID clsid)
    {
        UniqueComRef<IUnknown> factory;
        EXPECT_EQ(Server().DllGetClassObject(clsid, IID_IUnknown,
                                             reinterpret_cast<void**>(factory.put())),
                  S_OK);
        if (factory) {
            EXPECT_EQ(CoRegisterClassObject(clsid, factory.get(), CLSCTX_INPROC_SERVER,
                                            REGCLS_MULTIPLEUSE, &cookie),
                      S_OK);
        }
    }
    ~ClassRegistration()
    {
        if (cookie) CoRevokeClassObject(cookie);
    }
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

private:
    DWORD cookie = 0;
};

class CompanionPropertyTest : public CompanionTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(Server().module, nullptr);
        printer.SetCompanionAccess(&access);
    }

    ClassRegistration taxesClass{Vudadaza_tlb::CLSID_Taxes};
    ClassRegistration registersClass{Vudadaza_tlb::CLSID_DayRegisters};

    UniqueComRef<IDayRegisters> ReadDayRegisters(HRESULT expected = S_OK)
    {
        UniqueComRef<IDayRegisters> registers;
        EXPECT_EQ(printer.get_DayRegisters(registers.put()), expected);
        return registers;
    }

    static long Total(IDayRegisters* registers)
    {
        long total = -1;
        EXPECT_EQ(registers->get_Total(&total), S_OK);
        return total;
    }
};

TEST_F(CompanionPropertyTest, ClosedPortCreatesNothing)
{
    ITaxes* taxes = reinterpret_cast<ITaxes*>(1);
    EXPECT_EQ(printer.get_Taxes(&taxes), S_FALSE);
    EXPECT_EQ(taxes, nullptr);
    EXPECT_EQ(Code(), eTavroNotConnected);
    ReadDayRegisters(S_FALSE);
    EXPECT_EQ(access.references, 0u);
    EXPECT_EQ(printer.get_Taxes(nullptr), E_POINTER);
}

TEST_F(CompanionPropertyTest, OneCompanionRefreshedAtEveryRead)
{
    OpenPrinter();
    SetDayRecords(kDaySalesAddress, {100, 200, 0, 0, 0, 50});
    UniqueComRef<IDayRegisters> first = ReadDayRegisters();
    ASSERT_TRUE(first);
    EXPECT_EQ(Code(), 0);
    EXPECT_EQ(Total(first.get()), 350);
    EXPECT_EQ(access.references, 1u) << "the companion holds the printer's interface";

    // A sale later: the second read refreshes the one companion, so both
    // references show the new snapshot.
    SetDayRecords(kDaySalesAddress, {100, 300, 0, 0, 0, 50});
    port.ClearRequests();
    UniqueComRef<IDayRegisters> second = ReadDayRegisters();
    ASSERT_TRUE(second);
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(Total(first.get()), 450);
    EXPECT_EQ(CountOf(kReadMemoryCommand), 2u);
    EXPECT_EQ(access.references, 1u) << "Init only once";

    // Late binding reaches the same object's members.
    UniqueComRef<IDispatch> dispatch;
    ASSERT_EQ(first->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.put())), S_OK);
    LPOLESTR name = const_cast<LPOLESTR>(L"sales");
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    VARIANT argument;
    V_VT(&argument) = VT_I4;
    V_I4(&argument) = 1;
    DISPPARAMS params = {&argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                               nullptr, nullptr),
              S_OK);
    EXPECT_EQ(V_I4(&result), 300);
}

TEST_F(CompanionPropertyTest, FailedRefreshIsUnexpectedAndKeepsTheSnapshot)
{
    OpenPrinter();
    SetDayRecords(kDaySalesAddress, {10, 0, 0, 0, 0, 0});
    UniqueComRef<IDayRegisters> registers = ReadDayRegisters();
    ASSERT_TRUE(registers);
    SetDayRecords(kDaySalesAddress, {99, 0, 0, 0, 0, 0});
    port.Script(kReadMemoryCommand, Reply::Quiet());
    IDayRegisters* none = reinterpret_cast<IDayRegisters*>(1);
    EXPECT_EQ(printer.get_DayRegisters(&none), E_UNEXPECTED);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Code(), eTavroUnexpected) << "over the driver's no-answer";
    EXPECT_EQ(Total(registers.get()), 10);
}

// The first filling fails: the property is unexpected, and as no client
// holds the new companion it goes at once, giving its printer reference
// back; the next read makes another.
TEST_F(CompanionPropertyTest, FailedFirstFillingLeavesNothingBehind)
{
    OpenPrinter();
    SetDayRecords(kDaySalesAddress, {5, 0, 0, 0, 0, 0});
    port.Script(kReadMemoryCommand, Reply::Error(16));
    ReadDayRegisters(E_UNEXPECTED);
    EXPECT_EQ(Code(), eTavroUnexpected);
    EXPECT_EQ(access.references, 0u);
    UniqueComRef<IDayRegisters> registers = ReadDayRegisters();
    ASSERT_TRUE(registers);
    EXPECT_EQ(Total(registers.get()), 5);
    EXPECT_EQ(access.references, 1u);
}

// The printer does not count its companions: one the client let go of is
// destroyed, gives back its printer reference and leaves the cache, so the
// next read makes a new one. Unsaved changes of the Taxes companion pass to
// the next one, so chained reads such as p.Taxes.SetTax then p.Taxes.Save
// save what was set.
TEST_F(CompanionPropertyTest, CompanionGoesWithItsLastClientReference)
{
    OpenAtLevel0();
    SetDayRecords(kDaySalesAddress, {7, 0, 0, 0, 0, 0});
    SetRateTable({1000, 0, 0, 0, 0, 0});
    UniqueComRef<ITaxes> taxes;
    ASSERT_EQ(printer.get_Taxes(taxes.put()), S_OK);
    UniqueComRef<IDayRegisters> registers = ReadDayRegisters();
    ASSERT_TRUE(registers);
    EXPECT_EQ(access.references, 2u);
    ASSERT_EQ(taxes->SetTax(0, 2000), S_OK);
    ASSERT_EQ(taxes->put_TaxType(1), S_OK);

    taxes.reset();
    EXPECT_EQ(access.references, 1u) << "the Taxes companion is gone";
    ASSERT_EQ(printer.get_Taxes(taxes.put()), S_OK);
    long value = -1;
    VARIANT_BOOL modified = VARIANT_FALSE;
    EXPECT_EQ(taxes->Rates(0, &value), S_OK);
    EXPECT_EQ(value, 2000) << "the unsaved change passed on";
    EXPECT_EQ(taxes->get_TaxType(&value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(taxes->get_Modified(&modified), S_OK);
    EXPECT_EQ(modified, VARIANT_TRUE);
    port.ClearRequests();
    ASSERT_EQ(taxes->Save(0), S_OK);
    EXPECT_EQ(CountOf(kSetTaxRatesCommand), 1u);

    // Saved: nothing is left over for the next companion.
    taxes.reset();
    SetRateTable({1500, 0, 0, 0, 0, 0});
    ASSERT_EQ(printer.get_Taxes(taxes.put()), S_OK);
    EXPECT_EQ(taxes->Rates(0, &value), S_OK);
    EXPECT_EQ(value, 1500);
    EXPECT_EQ(taxes->get_Modified(&modified), S_OK);
    EXPECT_EQ(modified, VARIANT_FALSE);

    registers.reset();
    taxes.reset();
    EXPECT_EQ(access.references, 0u) << "nothing holds the printer any more";
    EXPECT_EQ(Total(ReadDayRegisters().get()), 7);
}

// A companion a client attaches to another printer through its internal
// interface leaves the first printer's cache, which must not keep a
// pointer to it.
TEST_F(CompanionPropertyTest, CompanionAttachedElsewhereLeavesTheCache)
{
    OpenPrinter();
    UniqueComRef<ITaxes> taxes;
    ASSERT_EQ(printer.get_Taxes(taxes.put()), S_OK);
    UniqueComRef<Vudadaza_tlb::IFiscalPrinterObjCtl> control;
    ASSERT_EQ(taxes->QueryInterface(Vudadaza_tlb::IID_IFiscalPrinterObjCtl,
                                    reinterpret_cast<void**>(control.put())),
              S_OK);
    PrinterAccess other;
    other.Attach(printer);
    other.hearsOfCompanions = false;
    other.AddRef();
    EXPECT_EQ(control->Init(&other), S_OK);
    EXPECT_EQ(access.references, 0u) << "the first printer's reference given back";
    EXPECT_EQ(other.references, 1u);

    UniqueComRef<ITaxes> fresh;
    ASSERT_EQ(printer.get_Taxes(fresh.put()), S_OK);
    EXPECT_NE(fresh.get(), taxes.get());
    control.reset();
    taxes.reset();
    EXPECT_EQ(other.references, 0u);
    fresh.reset();
    EXPECT_EQ(access.references, 0u);
}

// The cache is uncounted, so an access interface that cannot hear of a
// companion's end gets none.
TEST_F(CompanionPropertyTest, AccessThatCannotHearOfCompanionsGetsNone)
{
    access.hearsOfCompanions = false;
    OpenPrinter();
    UniqueComRef<ITaxes> taxes;
    EXPECT_EQ(printer.get_Taxes(taxes.put()), E_UNEXPECTED);
    EXPECT_EQ(Code(), eTavroUnexpected);
    EXPECT_FALSE(taxes);
    EXPECT_EQ(access.references, 0u);
}

TEST_F(CompanionPropertyTest, TaxesKeepUnsavedChangesAcrossReads)
{
    OpenAtLevel0();
    SetRateTable({1000, 0, 0, 0, 0, 0});
    UniqueComRef<ITaxes> taxes;
    ASSERT_EQ(printer.get_Taxes(taxes.put()), S_OK);
    long rate = -1;
    EXPECT_EQ(taxes->Rates(0, &rate), S_OK);
    EXPECT_EQ(rate, 1000);
    ASSERT_EQ(taxes->SetTax(0, 2000), S_OK);

    SetRateTable({1, 1, 1, 1, 1, 1});
    UniqueComRef<ITaxes> again;
    ASSERT_EQ(printer.get_Taxes(again.put()), S_OK);
    EXPECT_EQ(again.get(), taxes.get());
    EXPECT_EQ(again->Rates(0, &rate), S_OK);
    EXPECT_EQ(rate, 2000) << "no reload while modified";

    // A refused save: the reason is the printer's error code.
    port.Script(kSetTaxRatesCommand, Reply::Error(kWrongPasswordByte));
    EXPECT_EQ(taxes->Save(7), S_FALSE);
    EXPECT_EQ(Code(), eTavroWrongPass);
    VARIANT_BOOL modified = 0;
    EXPECT_EQ(taxes->get_Modified(&modified), S_OK);
    EXPECT_EQ(modified, VARIANT_TRUE);

    ASSERT_EQ(taxes->Save(0), S_OK);
    ASSERT_EQ(printer.get_Taxes(again.put()), S_OK);
    EXPECT_EQ(again->Rates(0, &rate), S_OK);
    EXPECT_EQ(rate, 1) << "saved: the next read reloads the table";

    ASSERT_EQ(printer.Close(), S_OK);
    long count = -1;
    EXPECT_EQ(taxes->get_Count(&count), S_FALSE);
}

// Without the interface the automation shell exposes, the printer has
// nothing to hand a companion.
TEST_F(CompanionPropertyTest, NoCompanionAccess)
{
    printer.SetCompanionAccess(nullptr);
    OpenPrinter();
    UniqueComRef<ITaxes> taxes;
    EXPECT_EQ(printer.get_Taxes(taxes.put()), E_UNEXPECTED);
    EXPECT_EQ(Code(), eTavroUnexpected);
    EXPECT_FALSE(taxes);
}

} // namespace

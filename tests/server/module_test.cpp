// The module seen from a client: the class object, object creation with
// and without an outer object, the lock count that allows unloading, the
// interfaces an object answers, and its two kinds of binding.

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <vector>

#include "ServerLibrary.h"
#include "UniqueBstr.h"
#include "UniqueComRef.h"
#include "VudadazaTlb.h"

using Vudadaza_tlb::CLSID_DayRegisters;
using Vudadaza_tlb::CLSID_FiscalPrinter;
using Vudadaza_tlb::CLSID_Taxes;
using Vudadaza_tlb::IDayRegisters;
using Vudadaza_tlb::IFiscalPrinter;
using Vudadaza_tlb::IFiscalPrinterIO;
using Vudadaza_tlb::IFiscalPrinterObjCtl;
using Vudadaza_tlb::IID_IDayRegisters;
using Vudadaza_tlb::IID_IFiscalPrinter;
using Vudadaza_tlb::IID_IFiscalPrinterIO;
using Vudadaza_tlb::IID_IFiscalPrinterObjCtl;
using Vudadaza_tlb::IID_ITaxes;
using Vudadaza_tlb::ITaxes;

namespace {

// A port number with no device behind it: COM200 never exists.
constexpr long kAbsentPort = 200;

// A new object through a factory that is released again at once, as
// CoCreateInstance does it.
UniqueComRef<IFiscalPrinter> NewPrinterFromModule()
{
    // Unlike ModuleTest::NewPrinter, this needs no factory held by the fixture, so the lock count
    // test can call it after dropping its own. The local factory reference ends with the function,
    // leaving the returned object as the one thing that counts.
    UniqueComRef<IClassFactory> factory;
    UniqueComRef<IFiscalPrinter> printer;
    EXPECT_EQ(Server().DllGetClassObject(CLSID_FiscalPrinter, IID_IClassFactory,
                                         reinterpret_cast<void**>(factory.put())),
              S_OK);
    // The result of CreateInstance is not checked here: a failed creation shows as an empty
    // reference, which the caller has to notice.
    if (factory)
        factory->CreateInstance(nullptr, IID_IFiscalPrinter,
                                reinterpret_cast<void**>(printer.put()));
    return printer;
}

// Holds one reference to the printer's class factory through each test. That reference counts as
// use of the module, so a test that expects DllCanUnloadNow to answer S_OK must give it up first.
// The loaded library is shared by the whole run, so an object or lock left over from one test
// would also upset the unload checks of the tests after it.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed load leaves the entry pointers null, so the test has to stop here before it
        // calls through one of them.
        ASSERT_NE(Server().module, nullptr);
        ASSERT_EQ(Server().DllGetClassObject(CLSID_FiscalPrinter, IID_IClassFactory,
                                             reinterpret_cast<void**>(factory.put())),
                  S_OK);
    }

    // Creates through the fixture's factory, which must still be held: a test that has reset or
    // released it has to use NewPrinterFromModule instead.
    UniqueComRef<IFiscalPrinter> NewPrinter()
    {
        UniqueComRef<IFiscalPrinter> printer;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IFiscalPrinter,
                                          reinterpret_cast<void**>(printer.put())),
                  S_OK);
        return printer;
    }

    UniqueComRef<IClassFactory> factory;
};

// An outer object that records what its inner object delegates to it.
class OuterObject final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override
    {
        // The count and the last identifier let a test prove that a query made on the inner
        // object's interface arrived here, and what it asked for.
        ++queries;
        lastQuery = riid;
        *object = nullptr;
        // Refuses every interface, IUnknown included. That is enough for the tests, which look at
        // the recorded query and not at its result.
        return E_NOINTERFACE;
    }
    // Plain arithmetic without destruction at zero, because the test keeps this object on its
    // stack and reads the count afterwards.
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }

    // Starts at the test's own reference. A reading of 1 therefore means that the inner object and
    // its interfaces hold nothing, and 2 means that one handed-out interface is held.
    ULONG references = 1;
    int queries = 0;
    IID lastQuery = IID_NULL;
};

TEST_F(ModuleTest, ClassObjectLookup)
{
    // A non-null start value makes the later null checks meaningful: they pass only if the server
    // itself cleared the pointer on failure.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(Server().DllGetClassObject(CLSID_FiscalPrinter, IID_IClassFactory, nullptr),
              E_POINTER);

    const GUID unknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(Server().DllGetClassObject(unknownClass, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);

    // Each class has a factory of its own; Taxes is served although its
    // coclass is not marked creatable.
    for (const CLSID* clsid : {&CLSID_Taxes, &CLSID_DayRegisters}) {
        // Lives for one pass of the loop, so no companion factory is held when the next class is
        // looked up.
        UniqueComRef<IClassFactory> companion;
        EXPECT_EQ(Server().DllGetClassObject(*clsid, IID_IClassFactory,
                                             reinterpret_cast<void**>(companion.put())),
                  S_OK);
        ASSERT_TRUE(companion);
        EXPECT_NE(static_cast<void*>(companion.get()), static_cast<void*>(factory.get()));
    }

    // The failed lookup above left a null here, so the marker is set again. This time the class is
    // known and the interface is what is refused, hence E_NOINTERFACE and not
    // CLASS_E_CLASSNOTAVAILABLE.
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(Server().DllGetClassObject(CLSID_FiscalPrinter, IID_IDispatch, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    // One cached factory for the life of the library.
    UniqueComRef<IUnknown> again;
    ASSERT_EQ(Server().DllGetClassObject(CLSID_FiscalPrinter, IID_IUnknown,
                                         reinterpret_cast<void**>(again.put())),
              S_OK);
    // The addresses can be compared although one was asked for as IUnknown and the other as
    // IClassFactory: the factory has to answer both with the same pointer.
    EXPECT_EQ(static_cast<void*>(again.get()), static_cast<void*>(factory.get()));
}

TEST_F(ModuleTest, LockCountFollowsObjectsAndLockServer)
{
    // The steps below remove one holder at a time: first the factory, then the first object, then
    // the second. The answer must stay S_FALSE until the last of them is gone.
    UniqueComRef<IFiscalPrinter> printer = NewPrinter();
    ASSERT_TRUE(printer);
    // A client holding the class factory keeps the module's code in use
    // too, as the factory's code would go with it.
    EXPECT_EQ(Server().DllCanUnloadNow(), S_FALSE);
    // From here the printer alone keeps the module in use, which separates the count of objects
    // from the count of factory references.
    factory.reset();
    EXPECT_EQ(Server().DllCanUnloadNow(), S_FALSE) << "object alive";
    UniqueComRef<IFiscalPrinter> second = NewPrinterFromModule();
    // The second object was made before the first one goes, so the count passes from 2 to 1
    // without touching zero, and unloading must still be refused.
    printer.reset();
    EXPECT_EQ(Server().DllCanUnloadNow(), S_FALSE) << "second object alive";
    second.reset();
    EXPECT_EQ(Server().DllCanUnloadNow(), S_OK);

    ASSERT_EQ(Server().DllGetClassObject(CLSID_FiscalPrinter, IID_IClassFactory,
                                         reinterpret_cast<void**>(factory.put())),
              S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // Moves the reference out of the fixture without changing its count. The AddRef and Release
    // pair then cancels out, and the reset drops the client's last reference, so nothing but
    // LockServer(TRUE) can explain the S_FALSE that follows.
    UniqueComRef<IClassFactory> held(factory.release());
    held->AddRef();
    held->Release();
    held.reset();
    EXPECT_EQ(Server().DllCanUnloadNow(), S_FALSE) << "LockServer(TRUE) held";
    // The lock belongs to the module and not to the reference it was taken through, so a factory
    // fetched anew can undo it.
    ASSERT_EQ(Server().DllGetClassObject(CLSID_FiscalPrinter, IID_IClassFactory,
                                         reinterpret_cast<void**>(factory.put())),
              S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory.reset();
    EXPECT_EQ(Server().DllCanUnloadNow(), S_OK);
}

// A LockServer(FALSE) without its LockServer(TRUE) is refused: it neither
// frees the lock of a live object nor leaves a debt that a later lock
// would pay off.
TEST_F(ModuleTest, UnbalancedLockServerChangesNothing)
{
    UniqueComRef<IFiscalPrinter> printer = NewPrinter();
    ASSERT_TRUE(printer);
    // Takes over the fixture's reference, so that resetting this local variable really ends the
    // client's hold on the factory.
    UniqueComRef<IClassFactory> classFactory(factory.release());
    // Two refusals in a row, while the printer and the factory reference are in use. Were each
    // call to take one off a shared count, the two would bring it from 2 to 0 with both holders
    // still alive.
    EXPECT_EQ(classFactory->LockServer(FALSE), E_UNEXPECTED);
    EXPECT_EQ(classFactory->LockServer(FALSE), E_UNEXPECTED);
    classFactory.reset();
    EXPECT_EQ(Server().DllCanUnloadNow(), S_FALSE) << "object alive";
    printer.reset();
    EXPECT_EQ(Server().DllCanUnloadNow(), S_OK);

    ASSERT_EQ(Server().DllGetClassObject(CLSID_FiscalPrinter, IID_IClassFactory,
                                         reinterpret_cast<void**>(classFactory.put())),
              S_OK);
    // One lock must be enough after the two refusals. Had they left a debt of two, this lock would
    // bring the total to minus one and the module would look free to unload.
    EXPECT_EQ(classFactory->LockServer(TRUE), S_OK);
    classFactory.reset();
    EXPECT_EQ(Server().DllCanUnloadNow(), S_FALSE) << "the lock counts in full";
    ASSERT_EQ(Server().DllGetClassObject(CLSID_FiscalPrinter, IID_IClassFactory,
                                         reinterpret_cast<void**>(classFactory.put())),
              S_OK);
    // The matching unlock is accepted, unlike the two before it, because a lock is now
    // outstanding.
    EXPECT_EQ(classFactory->LockServer(FALSE), S_OK);
    classFactory.reset();
    EXPECT_EQ(Server().DllCanUnloadNow(), S_OK);
}

TEST_F(ModuleTest, CreationWithoutOuterObject)
{
    void* object = reinterpret_cast<void*>(1);
    // The missing out pointer is reported before anything can be handed over; the unload check at
    // the end covers this call as well as the next one.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IFiscalPrinter, nullptr), E_POINTER);
    // An interface the object lacks: the new object is destroyed again.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // Without the fixture's factory, the one thing that could still keep the module in use is an
    // object that outlived its refused creation.
    factory.reset();
    EXPECT_EQ(Server().DllCanUnloadNow(), S_OK) << "the refused object was not destroyed";
}

TEST_F(ModuleTest, AggregatedCreation)
{
    // Declared before the inner reference, so it is destroyed after it: the inner object never
    // sees its outer object disappear, even when an assertion ends the test early.
    OuterObject outer;
    void* object = reinterpret_cast<void*>(1);
    // Under COM's aggregation rules an outer object may ask for IUnknown alone at creation. It
    // needs the inner object's own unknown to control its lifetime, and any other interface would
    // already delegate to the outer object.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IFiscalPrinter, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IDispatch, &object), CLASS_E_NOAGGREGATION);

    // This is the inner object's own unknown, which does not delegate. Its references decide how
    // long the inner object lives, while those on the other interfaces go to the outer object.
    UniqueComRef<IUnknown> inner;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(inner.put())),
              S_OK);
    // A counted reference would form a cycle: the outer object owns the inner one, so neither
    // could ever reach zero.
    EXPECT_EQ(outer.references, 1u)
        << "the inner object must not count references on the outer one";

    // The inner unknown answers for the object; the interfaces it hands out
    // count on and ask the outer object.
    IFiscalPrinter* printer = nullptr;
    // A raw pointer, released by hand below, so that the outer count can be read before and after.
    // The reference that comes with the query is counted on the outer object, from 1 to 2.
    ASSERT_EQ(inner->QueryInterface(IID_IFiscalPrinter, reinterpret_cast<void**>(&printer)), S_OK);
    EXPECT_EQ(outer.references, 2u);
    void* other = nullptr;
    // The result does not matter, as the outer object refuses everything. What counts is that the
    // query is passed on, even for an interface the printer itself implements.
    printer->QueryInterface(IID_IFiscalPrinterIO, &other);
    EXPECT_EQ(outer.queries, 1);
    EXPECT_TRUE(IsEqualIID(outer.lastQuery, IID_IFiscalPrinterIO));
    // Delegation concerns the three IUnknown methods; the printer's own members still run on the
    // inner object, with no error recorded yet.
    long code = -1;
    EXPECT_EQ(printer->get_ErrorCode(&code), S_OK);
    EXPECT_EQ(code, 0);
    printer->Release();
    EXPECT_EQ(outer.references, 1u);

    // With the factory gone, the aggregated object by itself must keep the module loaded, exactly
    // as a plain one does. Its end through the inner unknown must then free the module.
    factory.reset();
    EXPECT_EQ(Server().DllCanUnloadNow(), S_FALSE);
    inner.reset();
    EXPECT_EQ(Server().DllCanUnloadNow(), S_OK);
}

// The interfaces each class answers, in the order they are looked up, and
// some it must not answer (no error information interface, no other
// class's interfaces).
struct InterfaceCase {
    // The pointers refer to identifiers with static lifetime, so the table owns nothing.
    const CLSID* clsid;
    // Must be answered with the very pointer that IDispatch gets.
    const IID* dual;
    // Must be answered with a pointer different from the dual one, yet lead back to the same
    // identity.
    const IID* other;
    std::vector<const IID*> refused;
};

// The printer and its companions are mirror images here: the printer answers IFiscalPrinterIO and
// refuses IFiscalPrinterObjCtl, while Taxes and DayRegisters do the reverse. A class that gains or
// loses an interface needs its row changed.
const InterfaceCase kInterfaceCases[] = {
    {&CLSID_FiscalPrinter,
     &IID_IFiscalPrinter,
     &IID_IFiscalPrinterIO,
     {&IID_IFiscalPrinterObjCtl, &IID_ITaxes, &IID_ISupportErrorInfo, &IID_IMarshal, &IID_IPersist,
      &IID_IClassFactory}},
    {&CLSID_Taxes,
     &IID_ITaxes,
     &IID_IFiscalPrinterObjCtl,
     {&IID_IFiscalPrinterIO, &IID_IFiscalPrinter, &IID_IDayRegisters, &IID_ISupportErrorInfo,
      &IID_IPersist}},
    {&CLSID_DayRegisters,
     &IID_IDayRegisters,
     &IID_IFiscalPrinterObjCtl,
     {&IID_IFiscalPrinterIO, &IID_IFiscalPrinter, &IID_ITaxes, &IID_ISupportErrorInfo,
      &IID_IPersist}},
};

// Uses no fixture, so no factory is held outside the loop. The unload check at the end then shows
// that the references taken in each pass were all given back.
TEST(ModuleInterfaces, InterfacesOfEachObject)
{
    for (const InterfaceCase& row : kInterfaceCases) {
        // Names the row in a failure message by the first field of its class identifier.
        SCOPED_TRACE(testing::Message() << "class " << row.clsid->Data1);
        UniqueComRef<IClassFactory> factory;
        ASSERT_EQ(Server().DllGetClassObject(*row.clsid, IID_IClassFactory,
                                             reinterpret_cast<void**>(factory.put())),
                  S_OK);
        UniqueComRef<IUnknown> object;
        ASSERT_EQ(
            factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(object.put())),
            S_OK);
        // Raw pointers, because the addresses themselves are compared. Each successful query below
        // adds a reference that the loop further down returns.
        void* unknown = nullptr;
        void* dispatch = nullptr;
        void* dual = nullptr;
        void* other = nullptr;
        ASSERT_EQ(object->QueryInterface(IID_IUnknown, &unknown), S_OK);
        ASSERT_EQ(object->QueryInterface(IID_IDispatch, &dispatch), S_OK);
        ASSERT_EQ(object->QueryInterface(*row.dual, &dual), S_OK);
        ASSERT_EQ(object->QueryInterface(*row.other, &other), S_OK);
        // IDispatch is the dual interface itself; the other interface is a
        // separate one.
        EXPECT_EQ(dispatch, dual);
        EXPECT_NE(other, dual);
        // One identity, whichever interface is asked.
        for (void* held : {dispatch, other}) {
            void* unknownAgain = nullptr;
            // The cast from void* is valid for any of these pointers, because every COM interface
            // starts with the three IUnknown methods.
            static_cast<IUnknown*>(held)->QueryInterface(IID_IUnknown, &unknownAgain);
            EXPECT_EQ(unknownAgain, unknown);
            if (unknownAgain) static_cast<IUnknown*>(unknownAgain)->Release();
        }
        // Queries must work in both directions: the dual interface is reachable from the separate
        // one, and at the same address as before.
        void* dualAgain = nullptr;
        static_cast<IUnknown*>(other)->QueryInterface(*row.dual, &dualAgain);
        EXPECT_EQ(dualAgain, dual);
        if (dualAgain) static_cast<IUnknown*>(dualAgain)->Release();
        // Four queries, four releases. The object itself stays alive through the smart reference,
        // which the refusals below still need.
        for (void* held : {unknown, dispatch, dual, other}) static_cast<IUnknown*>(held)->Release();

        for (const IID* riid : row.refused) {
            // Set again for each identifier, so that every refusal has to clear the pointer
            // itself.
            void* refused = reinterpret_cast<void*>(1);
            EXPECT_EQ(object->QueryInterface(*riid, &refused), E_NOINTERFACE);
            EXPECT_EQ(refused, nullptr);
        }
        EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    }
    EXPECT_EQ(Server().DllCanUnloadNow(), S_OK);
}

TEST_F(ModuleTest, EarlyBindingReachesTheObject)
{
    UniqueComRef<IFiscalPrinter> printer = NewPrinter();
    ASSERT_TRUE(printer);
    long code = -1;
    // Neither VARIANT_FALSE (0) nor VARIANT_TRUE (-1), so the check below passes only if the
    // member wrote its answer.
    VARIANT_BOOL flag = 1;
    EXPECT_EQ(printer->get_IsOpened(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    // A refused operation returns S_FALSE, which COM counts as success. A client therefore learns
    // the reason from ErrorCode, here 4 for a port that would not open.
    EXPECT_EQ(printer->Open(kAbsentPort), S_FALSE);
    printer->get_ErrorCode(&code);
    EXPECT_EQ(code, 4);
    UniqueBstr message;
    EXPECT_EQ(printer->get_ErrorMessage(message.put()), S_OK);
    // The whole text must match. The escapes keep the expected string independent of the encoding
    // in which the source is read.
    EXPECT_EQ(std::wstring(message.get()),
              L"\u041d\u0435 \u0443\u0434\u0430\u043b\u043e\u0441\u044c "
              L"\u043e\u0442\u043a\u0440\u044b\u0442\u044c \u043f\u043e\u0440\u0442.");
    // Slots beyond the first ones: Feed before Reset, the last member.
    EXPECT_EQ(printer->Feed(), S_FALSE);
    // The code changes from 4 to 2, which proves that the call went through the intended vtable
    // slot and that the member really ran.
    printer->get_ErrorCode(&code);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(printer->get_RecSumDisplayEnabled(&flag), S_FALSE);
    printer->get_ErrorCode(&code);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(printer->get_ErrorCode(nullptr), E_POINTER);
}

TEST_F(ModuleTest, CompanionMembersOnAClosedPort)
{
    UniqueComRef<IFiscalPrinter> printer = NewPrinter();
    ASSERT_TRUE(printer);
    long code = -1;
    // No companion is created while the port is closed.
    ITaxes* taxes = reinterpret_cast<ITaxes*>(1);
    // Both out pointers start non-null, so the null checks show that each property clears its
    // result when it refuses.
    IDayRegisters* registers = reinterpret_cast<IDayRegisters*>(1);
    EXPECT_EQ(printer->get_Taxes(&taxes), S_FALSE);
    EXPECT_EQ(taxes, nullptr);
    printer->get_ErrorCode(&code);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(printer->get_DayRegisters(&registers), S_FALSE);
    EXPECT_EQ(registers, nullptr);
    long count = -1;
    EXPECT_EQ(printer->get_TaxCount(&count), S_FALSE);

    // A second interface of the same printer object. Refusals made through it are recorded in the
    // same error code, which is read back through the first one below.
    UniqueComRef<IFiscalPrinterIO> access;
    ASSERT_EQ(printer->QueryInterface(IID_IFiscalPrinterIO, reinterpret_cast<void**>(access.put())),
              S_OK);
    UniqueBstr values;
    EXPECT_EQ(access->GetDayRegisters(values.put()), S_FALSE);
    // A refused read must leave no string behind for the caller to free.
    EXPECT_EQ(values.get(), nullptr);
    long type = -1;
    EXPECT_EQ(access->GetTaxRates(values.put(), &type), S_FALSE);
    EXPECT_EQ(values.get(), nullptr);
    EXPECT_EQ(access->GetTaxCount(&count), S_FALSE);
    // The closed port decides the answer: the call is refused with S_FALSE and not with an
    // argument error, although a null pointer is passed.
    EXPECT_EQ(access->SetTaxRates(0, nullptr, 0, 6), S_FALSE);
    // Cleared first, as the 2 read earlier in this test would otherwise satisfy the check without
    // a new reading.
    code = -1;
    printer->get_ErrorCode(&code);
    EXPECT_EQ(code, 2);
    // No companion was created, so nothing holds the printer or the module.
    printer.reset();
    // The reference taken through the second interface keeps the printer alive just as the first
    // does, so both have to go before the module can be free.
    access.reset();
    factory.reset();
    EXPECT_EQ(Server().DllCanUnloadNow(), S_OK);
}

// A Taxes or DayRegisters object a client created itself has no fiscal
// printer: what needs the register fails plainly, the local members work.
TEST_F(ModuleTest, CompanionsCreatedWithoutAPrinter)
{
    UniqueComRef<IClassFactory> taxesFactory;
    ASSERT_EQ(Server().DllGetClassObject(CLSID_Taxes, IID_IClassFactory,
                                         reinterpret_cast<void**>(taxesFactory.put())),
              S_OK);
    UniqueComRef<ITaxes> taxes;
    ASSERT_EQ(
        taxesFactory->CreateInstance(nullptr, IID_ITaxes, reinterpret_cast<void**>(taxes.put())),
        S_OK);
    long value = -1;
    // A new object starts with zero rates, readable without a printer. The start value of -1 shows
    // that the zero was written by the call.
    EXPECT_EQ(taxes->Rates(0, &value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(taxes->SetTax(2, 1800), S_OK);
    EXPECT_EQ(taxes->Rates(2, &value), S_OK);
    EXPECT_EQ(value, 1800);
    VARIANT_BOOL modified = 0;
    EXPECT_EQ(taxes->get_Modified(&modified), S_OK);
    EXPECT_EQ(modified, VARIANT_TRUE);
    // With no printer attached the answer is the failure E_UNEXPECTED. The S_FALSE seen elsewhere
    // means that a printer was there and refused.
    EXPECT_EQ(taxes->Save(0), E_UNEXPECTED);
    // The tax count has to come from the printer, unlike the count of day registers below, which
    // is known without one.
    EXPECT_EQ(taxes->get_Count(&value), E_UNEXPECTED);
    UniqueComRef<IFiscalPrinterObjCtl> control;
    ASSERT_EQ(
        taxes->QueryInterface(IID_IFiscalPrinterObjCtl, reinterpret_cast<void**>(control.put())),
        S_OK);
    EXPECT_EQ(control->Refresh(), E_UNEXPECTED);
    EXPECT_EQ(taxes->get_Modified(&modified), S_OK);
    EXPECT_EQ(modified, VARIANT_TRUE) << "a failed save keeps the changes";

    UniqueComRef<IClassFactory> registersFactory;
    ASSERT_EQ(Server().DllGetClassObject(CLSID_DayRegisters, IID_IClassFactory,
                                         reinterpret_cast<void**>(registersFactory.put())),
              S_OK);
    UniqueComRef<IDayRegisters> registers;
    ASSERT_EQ(registersFactory->CreateInstance(nullptr, IID_IDayRegisters,
                                               reinterpret_cast<void**>(registers.put())),
              S_OK);
    // Six registers are there from the start, all zero, so valid indexes run from 0 to 5 and the 6
    // used below is the first one out of range.
    EXPECT_EQ(registers->get_Count(&value), S_OK);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(registers->get_Total(&value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(registers->Sales(6, &value), E_INVALIDARG);
    ASSERT_EQ(registers->QueryInterface(IID_IFiscalPrinterObjCtl,
                                        reinterpret_cast<void**>(control.put())),
              S_OK);
    EXPECT_EQ(control->Refresh(), E_UNEXPECTED);

    // Aggregation follows the same rule for every class.
    OuterObject outer;
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(taxesFactory->CreateInstance(&outer, IID_ITaxes, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    // Asking for IDispatch is refused like the dual interface: when there is an outer object,
    // IUnknown is the one interface to start with.
    EXPECT_EQ(registersFactory->CreateInstance(&outer, IID_IDispatch, &object),
              CLASS_E_NOAGGREGATION);
}

// Late binding, as scripting clients use it.
class LateBindingTest : public ModuleTest {
protected:
    void SetUp() override
    {
        // Has to come first, because it fills the factory that the next statement uses.
        ModuleTest::SetUp();
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch,
                                          reinterpret_cast<void**>(dispatch.put())),
                  S_OK);
    }

    DISPID Id(const wchar_t* name)
    {
        // GetIDsOfNames takes an array of non-const strings, so the literal needs the cast; here
        // it is an array of one name.
        LPOLESTR asked = const_cast<LPOLESTR>(name);
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &asked, 1, LOCALE_USER_DEFAULT, &id), S_OK)
            << "name";
        return id;
    }

    // Arguments in the caller's order; DISPPARAMS wants them reversed.
    HRESULT Call(DISPID id, WORD flags, std::initializer_list<VARIANT> arguments, VARIANT* result)
    {
        // Payment called with {3, 100} is passed on as {100, 3}. The VARIANT structures are copied
        // as they are, so a string inside one still belongs to the caller, who frees it once after
        // the call.
        std::vector<VARIANT> reversed(arguments.begin(), arguments.end());
        std::reverse(reversed.begin(), reversed.end());
        // Automation expects the new value of a property put to be a named argument with this
        // identifier. The variable has to outlive the Invoke call, because the parameters point to
        // it.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        if (flags == DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &named;
            params.cNamedArgs = 1;
        }
        // These details are dropped when the call returns. A test that needs the index of the
        // wrong argument has to fill DISPPARAMS and call Invoke itself.
        EXCEPINFO exception = {};
        UINT argumentError = 0;
        return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result,
                                &exception, &argumentError);
    }

    // Reads the code by name, as a script would. Reading does not change it, so a test can check
    // it repeatedly between two operations.
    long ErrorCode()
    {
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(Call(Id(L"ErrorCode"), DISPATCH_PROPERTYGET, {}, &result), S_OK);
        EXPECT_EQ(V_VT(&result), VT_I4);
        return V_I4(&result);
    }

    // An integer VARIANT owns nothing, so the results can be copied freely and need no
    // VariantClear.
    static VARIANT Long(long value)
    {
        VARIANT v;
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
        return v;
    }

    UniqueComRef<IDispatch> dispatch;
};

TEST_F(LateBindingTest, TypeInformation)
{
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    // One means that type information is available, which makes 0 the single valid index; the
    // request for index 1 below must fail and clear its pointer.
    EXPECT_EQ(count, 1u);
    UniqueComRef<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    // The description carries the identifier of the dual interface but presents it in its dispatch
    // form, which is what late-bound clients read.
    EXPECT_TRUE(IsEqualIID(attributes->guid, IID_IFiscalPrinter));
    EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
    // The attribute block belongs to the type information and must be handed back before that
    // reference is released.
    info->ReleaseTypeAttr(attributes);
    ITypeInfo* none = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(dispatch->GetTypeInfo(1, LOCALE_USER_DEFAULT, &none), DISP_E_BADINDEX);
    EXPECT_EQ(none, nullptr);
}

TEST_F(LateBindingTest, NamesWithoutRegardToCase)
{
    // The numbers are part of the contract with clients: one that has stored an identifier calls
    // by it without asking for the name again, so a member must keep its number.
    EXPECT_EQ(Id(L"ERRORCODE"), 5);
    EXPECT_EQ(Id(L"printzreportbynum"), 35);
    EXPECT_EQ(Id(L"Feed"), 23);
    LPOLESTR unknown = const_cast<LPOLESTR>(L"PrintEverything");
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &unknown, 1, LOCALE_USER_DEFAULT, &id),
              DISP_E_UNKNOWNNAME);
    // The start value of 0 must be overwritten, so that a client ignoring the error does not call
    // some member by accident.
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST_F(LateBindingTest, InvokeReachesTheMembersByDispatchIdentifier)
{
    EXPECT_EQ(ErrorCode(), 0);
    // A closed port: each member reports "not connected" when it runs.
    VARIANT ignored;
    VariantInit(&ignored);
    // Success is all that is required, since the refusal itself shows in the error code. Opening
    // the absent port sets that code to 4, so the 2 after Feed can come only from Feed having run.
    EXPECT_EQ(SUCCEEDED(Call(Id(L"Open"), DISPATCH_METHOD, {Long(kAbsentPort)}, &ignored)), true);
    EXPECT_EQ(ErrorCode(), 4);
    EXPECT_TRUE(SUCCEEDED(Call(Id(L"Feed"), DISPATCH_METHOD, {}, &ignored)));
    EXPECT_EQ(ErrorCode(), 2);

    // An optional argument left out: Payment with two arguments.
    Call(Id(L"Open"), DISPATCH_METHOD, {Long(kAbsentPort)}, &ignored);
    // Opening the absent port again has put the code back to 4, so the 2 below shows that the call
    // was accepted with two arguments and reached Payment.
    EXPECT_TRUE(SUCCEEDED(Call(Id(L"Payment"), DISPATCH_METHOD, {Long(3), Long(100)}, &ignored)));
    EXPECT_EQ(ErrorCode(), 2);

    // The put half of a property.
    Call(Id(L"Open"), DISPATCH_METHOD, {Long(kAbsentPort)}, &ignored);
    VARIANT date;
    V_VT(&date) = VT_BSTR;
    V_BSTR(&date) = SysAllocString(L"01022024");
    // A property put has no result, so none is passed. The string stays with this test and is
    // freed once, by the VariantClear below.
    EXPECT_TRUE(SUCCEEDED(Call(Id(L"Date"), DISPATCH_PROPERTYPUT, {date}, nullptr)));
    VariantClear(&date);
    EXPECT_EQ(ErrorCode(), 2);

    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(Call(Id(L"IsOpened"), DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(V_VT(&result), VT_BOOL);
    EXPECT_EQ(V_BOOL(&result), VARIANT_FALSE);

    EXPECT_EQ(Call(1000, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);
    // Open requires its argument, so leaving it out is an error, unlike the optional one of
    // Payment above.
    EXPECT_EQ(Call(Id(L"Open"), DISPATCH_METHOD, {}, &result), DISP_E_BADPARAMCOUNT);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // The interface argument of Invoke is reserved and must be IID_NULL. The identifier 5 is
    // valid, being that of ErrorCode, so the interface is the one thing wrong with this call.
    EXPECT_EQ(dispatch->Invoke(5, IID_IFiscalPrinter, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                               &none, &result, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

// A script number without an integer value (NaN from parseFloat(""),
// Infinity) never reaches a member taking an integer: the script gets the
// error of an overflow, whatever the runtime's conversion would make of it,
// and the member does not run.
TEST_F(LateBindingTest, NonFiniteNumbersForIntegersAreAnOverflow)
{
    VARIANT ignored;
    VariantInit(&ignored);
    Call(Id(L"Open"), DISPATCH_METHOD, {Long(kAbsentPort)}, &ignored);
    ASSERT_EQ(ErrorCode(), 4); // a member that runs on a closed port makes it 2

    auto real = [](double value) {
        VARIANT v;
        V_VT(&v) = VT_R8;
        V_R8(&v) = value;
        return v;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const wchar_t* member;
        std::vector<VARIANT> arguments; // in the caller's order
        // For {3, NaN} the bad value is last for the caller and so has index 0 after reversal; for
        // {-infinity, 100} it is first and gets index 1. The middle one of three keeps index 1.
        UINT wrong;                     // index in rgvarg (reversed)
    };
    const Case cases[] = {
        {L"Payment", {Long(3), real(nan)}, 0},
        {L"Payment", {real(-infinity), Long(100)}, 1},
        {L"CashIn", {real(infinity)}, 0},
        {L"PrintZReportByNum", {Long(1), real(nan), Long(0)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.member << " " << c.wrong);
        // Built here and not by Call, because Call discards the index of the wrong argument, which
        // is what these cases check.
        std::vector<VARIANT> reversed(c.arguments.rbegin(), c.arguments.rend());
        DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        // No call here has that many arguments, so a matching index must have been written by
        // Invoke.
        UINT argumentError = 99;
        EXCEPINFO exception = {};
        EXPECT_EQ(dispatch->Invoke(Id(c.member), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                   &params, &ignored, &exception, &argumentError),
                  DISP_E_OVERFLOW);
        EXPECT_EQ(argumentError, c.wrong);
        // Still the 4 left by the failed opening: had the member run on the closed port, the code
        // would now be 2.
        EXPECT_EQ(ErrorCode(), 4);
    }
    // The put half of a property taking a boolean, by its named argument.
    EXPECT_EQ(Call(Id(L"PrintSingleQuantity"), DISPATCH_PROPERTYPUT, {real(nan)}, nullptr),
              DISP_E_OVERFLOW);
    EXPECT_EQ(ErrorCode(), 4);

    // A finite number is converted as before, and runs the member.
    EXPECT_TRUE(SUCCEEDED(Call(Id(L"CashIn"), DISPATCH_METHOD, {real(2500.0)}, &ignored)));
    // The change from 4 to 2 shows that it was the value, and not the floating-point type of the
    // argument, that stopped the calls above.
    EXPECT_EQ(ErrorCode(), 2);
}

} // namespace

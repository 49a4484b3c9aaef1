// Early binding from another apartment. The classes are apartment-
// threaded, so a client thread in the multithreaded apartment that creates
// one gets the object in a single-threaded host apartment of the runtime
// and a proxy for the interface it asked for: for the dual interfaces the
// runtime's type-library marshaller builds it from the registered library.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <thread>

#include "ServerLibrary.h"
#include "UniqueComRef.h"
#include "VudadazaTlb.h"

using Vudadaza_tlb::IDayRegisters;
using Vudadaza_tlb::IFiscalPrinter;
using Vudadaza_tlb::ITaxes;

namespace {

template <class Interface>
UniqueComRef<Interface> Create(REFCLSID clsid, REFIID iid)
{
    UniqueComRef<Interface> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid,
                               reinterpret_cast<void**>(object.put())),
              S_OK);
    return object;
}

// Runs `body` on a new thread of the multithreaded apartment.
template <class Body>
void InMultithreadedApartment(Body body)
{
    std::thread client([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        body();
        CoUninitialize();
    });
    client.join();
}

class CrossApartmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Server().module, nullptr);
        ASSERT_EQ(Server().DllRegisterServer(), S_OK);
    }
    void TearDown() override { Server().DllUnregisterServer(); }
};

TEST_F(CrossApartmentTest, EarlyBoundInterfacesThroughProxies)
{
    InMultithreadedApartment([] {
        UniqueComRef<IFiscalPrinter> printer = Create<IFiscalPrinter>(
            Vudadaza_tlb::CLSID_FiscalPrinter, Vudadaza_tlb::IID_IFiscalPrinter);
        ASSERT_TRUE(printer);
        VARIANT_BOOL opened = VARIANT_TRUE;
        EXPECT_EQ(printer->get_IsOpened(&opened), S_OK);
        EXPECT_EQ(opened, VARIANT_FALSE);
        // A refusal crosses too: the closed port, with its code.
        UniqueComRef<ITaxes> none;
        EXPECT_EQ(printer->get_Taxes(none.put()), S_FALSE);
        long code = -1;
        EXPECT_EQ(printer->get_ErrorCode(&code), S_OK);
        EXPECT_EQ(code, 2);

        UniqueComRef<ITaxes> taxes =
            Create<ITaxes>(Vudadaza_tlb::CLSID_Taxes, Vudadaza_tlb::IID_ITaxes);
        ASSERT_TRUE(taxes);
        EXPECT_EQ(taxes->SetTax(1, 2000), S_OK);
        long rate = 0;
        EXPECT_EQ(taxes->Rates(1, &rate), S_OK);
        EXPECT_EQ(rate, 2000);
        EXPECT_EQ(taxes->Rates(6, &rate), E_INVALIDARG);

        UniqueComRef<IDayRegisters> registers = Create<IDayRegisters>(
            Vudadaza_tlb::CLSID_DayRegisters, Vudadaza_tlb::IID_IDayRegisters);
        ASSERT_TRUE(registers);
        long count = 0;
        EXPECT_EQ(registers->get_Count(&count), S_OK);
        EXPECT_EQ(count, 6);
    });
}

} // namespace

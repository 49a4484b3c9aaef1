#include "ClassTable.h"

#include "CompanionObjects.h"
#include "FiscalPrinterObject.h"
#include "VudadazaTlb.h"

namespace {

// Taxes is served and registered like the others although the type library
// does not mark its coclass creatable: the fiscal printer object creates it
// through the runtime by its class identifier.
ServerClass classTable[] = {
    {&Vudadaza_tlb::CLSID_FiscalPrinter, L"VUDAdaza.FiscalPrinter",
     &TFiscalPrinterObject::CreateInstance, nullptr},
    {&Vudadaza_tlb::CLSID_Taxes, L"VUDAdaza.Taxes", &TTaxesObject::CreateInstance, nullptr},
    {&Vudadaza_tlb::CLSID_DayRegisters, L"VUDAdaza.DayRegisters",
     &TDayRegistersObject::CreateInstance, nullptr},
};

} // namespace

ServerClass* ClassTableBegin()
{
    return classTable;
}

ServerClass* ClassTableEnd()
{
    return classTable + sizeof classTable / sizeof classTable[0];
}

ServerClass* FindServerClass(REFCLSID clsid)
{
    for (ServerClass* entry = ClassTableBegin(); entry != ClassTableEnd(); ++entry) {
        if (IsEqualCLSID(*entry->clsid, clsid)) return entry;
    }
    return nullptr;
}

void ReleaseClassFactories()
{
    for (ServerClass* entry = ClassTableBegin(); entry != ClassTableEnd(); ++entry) {
        if (entry->factory) {
            entry->factory->Release();
            entry->factory = nullptr;
        }
    }
}

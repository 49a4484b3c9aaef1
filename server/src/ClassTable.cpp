#include "ClassTable.h"

#include "FiscalPrinterObject.h"
#include "VudadazaTlb.h"

namespace {

// Taxes and DayRegisters join here once their objects exist.
ServerClass classTable[] = {
    {&Vudadaza_tlb::CLSID_FiscalPrinter, L"VUDAdaza.FiscalPrinter", &TFiscalPrinterObject::CreateInstance, nullptr},
};

}  // namespace

ServerClass* ClassTableBegin() { return classTable; }

ServerClass* ClassTableEnd() { return classTable + sizeof classTable / sizeof classTable[0]; }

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

#pragma once
// The declarations generated from the type library VUDAdaza 1.0. widl writes
// them at global scope, where the COM headers and __uuidof expect them; the
// namespace Vudadaza_tlb names the interfaces and identifiers once more so
// that code can say which library a name comes from. The GUID constants are
// defined in the library tavro_vudadaza_tlb.

#include <windows.h>
#include <ole2.h>

// widl gives the optional string arguments a default of L"" in the C++
// declarations, which C++ only accepts as a const string.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wwrite-strings"
#include "VUDAdaza_h.h"
#pragma GCC diagnostic pop

namespace Vudadaza_tlb {

using ::IDayRegisters;
using ::IFiscalPrinter;
using ::IFiscalPrinterIO;
using ::IFiscalPrinterObjCtl;
using ::ITaxes;

using ::TavroDiscountType;
using ::TavroError;
using ::TavroPaymentType;
using ::TavroStatusFlags;
using ::TavroTaxType;

using ::CLSID_DayRegisters;
using ::CLSID_FiscalPrinter;
using ::CLSID_Taxes;
using ::IID_IDayRegisters;
using ::IID_IFiscalPrinter;
using ::IID_IFiscalPrinterIO;
using ::IID_IFiscalPrinterObjCtl;
using ::IID_ITaxes;
using ::LIBID_VUDAdaza;

} // namespace Vudadaza_tlb

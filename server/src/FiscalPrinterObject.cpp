#include "FiscalPrinterObject.h"

// The companion objects Taxes and DayRegisters are not served yet: their
// properties report that plainly instead of handing out an object that
// cannot work.
STDMETHODIMP TFiscalPrinterObject::get_Taxes(ITaxes** Value)
{
    if (!Value) return E_POINTER;
    *Value = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP TFiscalPrinterObject::get_DayRegisters(IDayRegisters** Value)
{
    if (!Value) return E_POINTER;
    *Value = nullptr;
    return E_NOTIMPL;
}

// Five tax groups from protocol level 1 on, six before: a question to the
// object's own state, no exchange with the register.
STDMETHODIMP TFiscalPrinterObject::get_TaxCount(long* Value)
{
    if (!Value) return E_POINTER;
    if (!impl.RequireOpened()) return S_FALSE;
    *Value = impl.HasProtocolLevel(1) ? 5 : 6;
    return S_OK;
}

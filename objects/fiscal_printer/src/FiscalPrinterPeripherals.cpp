// Customer display, drawer, paper feed, receipt texts and the register's
// mode switches.

#include "FiscalPrinterImpl.h"

#include "AnsiText.h"
#include "ArgumentConversions.h"

using namespace Tavro;

// Drives the display, drawer, paper feed, receipt texts and mode switches of the register. Each
// command passes a precondition check first, and FinishExchange then turns the driver's result
// into lastError and the returned HRESULT. Some calls need only an open port, while others are
// refused as long as a receipt is open.
HRESULT TFiscalPrinterImpl::DisplayLine(BSTR Line, VARIANT_BOOL HeaderLine, VARIANT_BOOL AlignRight)
{
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        const std::string text = AnsiOfBstr(Line);
        return FinishExchange(driver.DisplayText(IsAutomationTrue(HeaderLine), text.c_str(),
                                                 IsAutomationTrue(AlignRight)));
    });
}

HRESULT TFiscalPrinterImpl::OpenDrawer()
{
    return DriverCommand(&TFiscalPrinterImpl::RequireOpened, &TTavroDriver::OpenDrawer);
}

HRESULT TFiscalPrinterImpl::Feed()
{
    return DriverCommand(&TFiscalPrinterImpl::RequireOpened, &TTavroDriver::Feed);
}

HRESULT TFiscalPrinterImpl::ReceiptText(bool header, BSTR Value)
{
    return Guarded([&] {
        // The check looks at the object's own receiptState, so the text is refused from
        // BeginReceipt on, even before a first line has reached the register.
        if (!RequireNoReceipt()) return S_FALSE;
        const std::string text = AnsiOfBstr(Value);
        return FinishExchange(driver.SetReceiptText(header, text.c_str()));
    });
}

HRESULT TFiscalPrinterImpl::put_HeadText(BSTR Value)
{
    return ReceiptText(true, Value);
}

HRESULT TFiscalPrinterImpl::put_BottomText(BSTR Value)
{
    return ReceiptText(false, Value);
}

HRESULT TFiscalPrinterImpl::ToggleNonFiscPrinting()
{
    return DriverCommand(&TFiscalPrinterImpl::RequireNoReceipt, &TTavroDriver::ToggleNonFiscal);
}

// Below protocol level 1 this fails with eTavroBadVersion, whereas ToggleRecSumDisplay reports
// success there and sends nothing.
HRESULT TFiscalPrinterImpl::ToggleOnlineMode()
{
    return Guarded([&] {
        if (!RequireOpened() || !RequireProtocolLevel(1)) return S_FALSE;
        // The command takes no wanted state; a client can read the current one through
        // get_OnlineModeEnabled.
        return FinishExchange(driver.ToggleOnlineMode());
    });
}

HRESULT TFiscalPrinterImpl::ToggleRecSumDisplay()
{
    return Guarded([&] {
        if (!RequireOpened()) return S_FALSE;
        // Old firmware has no such switch; the call is harmless there.
        if (!HasProtocolLevel(1)) return Finish(true);
        return FinishExchange(driver.ToggleRecSumDisplay());
    });
}

HRESULT TFiscalPrinterImpl::get_PrintSingleQuantity(VARIANT_BOOL* Value)
{
    if (!Value) return E_POINTER;
    *Value = VARIANT_FALSE;
    return Guarded([&] {
        // The flag is kept in this object, yet reading it needs an open port and no receipt.
        // VARIANT_FALSE together with S_FALSE therefore does not mean that the flag is off.
        if (!RequireNoReceipt()) return S_FALSE;
        *Value = ToAutomationBool(printSingleQuantity);
        return Finish(true);
    });
}

HRESULT TFiscalPrinterImpl::put_PrintSingleQuantity(VARIANT_BOOL Value)
{
    return Guarded([&] {
        // ItemLine reads the flag for every line, so refusing a change during a receipt keeps its
        // lines alike.
        if (!RequireNoReceipt()) return S_FALSE;
        printSingleQuantity = IsAutomationTrue(Value);
        return Finish(true);
    });
}

// The fiscal printer object's receipts, cash, reports, cashiers, display,
// drawer and modes: conversions around the register session.

#include "FiscalPrinterImpl.h"

#include "AnsiText.h"
#include "AutomationBool.h"
#include "FiscalPrinterCall.h"

using namespace Tavro;

// ---- Receipts and cash ---------------------------------------------------------

HRESULT TFiscalPrinterImpl::BeginReceipt()
{
    return Call([&] { return session.BeginReceipt(); });
}

HRESULT TFiscalPrinterImpl::BeginRefundReceipt()
{
    return Call([&] { return session.BeginRefundReceipt(); });
}

HRESULT TFiscalPrinterImpl::ItemLine(bool refund, BSTR ArtName, long TaxNum, long Price,
                                     VARIANT_BOOL Partial, long Count, long ArtNum)
{
    return Call([&] {
        const std::string name = Utf8OfBstr(ArtName);
        const bool partial = IsAutomationTrue(Partial);
        return refund ? session.PrintRecRefund(name, TaxNum, Price, partial, Count, ArtNum)
                      : session.PrintRecItem(name, TaxNum, Price, partial, Count, ArtNum);
    });
}

HRESULT TFiscalPrinterImpl::PrintRecItem(BSTR ArtName, long TaxNum, long Price,
                                         VARIANT_BOOL Partial, long Count, long ArtNum)
{
    return ItemLine(false, ArtName, TaxNum, Price, Partial, Count, ArtNum);
}

HRESULT TFiscalPrinterImpl::PrintRecRefund(BSTR ArtName, long TaxNum, long Price,
                                           VARIANT_BOOL Partial, long Count, long ArtNum)
{
    return ItemLine(true, ArtName, TaxNum, Price, Partial, Count, ArtNum);
}

HRESULT TFiscalPrinterImpl::PrintDiscount(BSTR DiscName, long TaxNum, long Sum)
{
    return Call([&] { return session.PrintDiscount(Utf8OfBstr(DiscName), TaxNum, Sum); });
}

HRESULT TFiscalPrinterImpl::PrintDiscountEx(long Type, long Value, BSTR Comment)
{
    return Call([&] { return session.PrintDiscountEx(Type, Value, Utf8OfBstr(Comment)); });
}

HRESULT TFiscalPrinterImpl::SetComment(BSTR Comment)
{
    return Call([&] { return session.SetComment(Utf8OfBstr(Comment)); });
}

HRESULT TFiscalPrinterImpl::Payment(long PaymentType, long Sum, BSTR Comment)
{
    return Call([&] { return session.Payment(PaymentType, Sum, Utf8OfBstr(Comment)); });
}

HRESULT TFiscalPrinterImpl::CancelReceipt()
{
    return Call([&] { return session.CancelReceipt(); });
}

HRESULT TFiscalPrinterImpl::PrintReceiptCopy()
{
    return Call([&] { return session.PrintReceiptCopy(); });
}

HRESULT TFiscalPrinterImpl::CashIn(long Sum)
{
    return Call([&] { return session.CashIn(Sum); });
}

HRESULT TFiscalPrinterImpl::CashOut(long Sum)
{
    return Call([&] { return session.CashOut(Sum); });
}

// ---- Reports -------------------------------------------------------------------

HRESULT TFiscalPrinterImpl::PrintXReport(long RepPass)
{
    return Call([&] { return session.PrintXReport(RepPass); });
}

HRESULT TFiscalPrinterImpl::PrintZReport(long RepPass)
{
    return Call([&] { return session.PrintZReport(RepPass); });
}

HRESULT TFiscalPrinterImpl::PrintArtZReport(long RepPass)
{
    return Call([&] { return session.PrintArtZReport(RepPass); });
}

HRESULT TFiscalPrinterImpl::PrintArtXReport(long RepPass)
{
    return Call([&] { return session.PrintArtXReport(RepPass); });
}

HRESULT TFiscalPrinterImpl::PrintZReportByDate(BSTR FromDate, BSTR ToDate, long RepPass,
                                               VARIANT_BOOL ShortReport)
{
    return Call([&] {
        // Unlike the other booleans, any nonzero value asks for the short form.
        return session.PrintZReportByDate(Utf8OfBstr(FromDate), Utf8OfBstr(ToDate), RepPass,
                                          ShortReport != 0);
    });
}

HRESULT TFiscalPrinterImpl::PrintZReportByNum(long FromNum, long ToNum, long RepPass)
{
    return Call([&] { return session.PrintZReportByNum(FromNum, ToNum, RepPass); });
}

HRESULT TFiscalPrinterImpl::PrintVersion()
{
    return Call([&] { return session.PrintVersion(); });
}

// ---- Cashiers and passwords ----------------------------------------------------

HRESULT TFiscalPrinterImpl::RegisterCashier(long CashierNumber, long Pass, BSTR Name)
{
    return Call([&] { return session.RegisterCashier(CashierNumber, Pass, Utf8OfBstr(Name)); });
}

HRESULT TFiscalPrinterImpl::UnregisterCashier(long CashierNumber, long Pass)
{
    return Call([&] { return session.UnregisterCashier(CashierNumber, Pass); });
}

HRESULT TFiscalPrinterImpl::ChangeCashierPassword(long CashierNumber, long OldPass, long NewPass)
{
    return Call([&] { return session.ChangeCashierPassword(CashierNumber, OldPass, NewPass); });
}

HRESULT TFiscalPrinterImpl::ChangeProgPass(long OldPass, long NewPass)
{
    return Call([&] { return session.ChangeProgPass(OldPass, NewPass); });
}

HRESULT TFiscalPrinterImpl::ChangeRepPass(long OldPass, long NewPass)
{
    return Call([&] { return session.ChangeRepPass(OldPass, NewPass); });
}

// ---- Display, drawer, texts, modes -----------------------------------------------

HRESULT TFiscalPrinterImpl::DisplayLine(BSTR Line, VARIANT_BOOL HeaderLine, VARIANT_BOOL AlignRight)
{
    return Call([&] {
        return session.DisplayLine(Utf8OfBstr(Line), IsAutomationTrue(HeaderLine),
                                   IsAutomationTrue(AlignRight));
    });
}

HRESULT TFiscalPrinterImpl::OpenDrawer()
{
    return Call([&] { return session.OpenDrawer(); });
}

HRESULT TFiscalPrinterImpl::Feed()
{
    return Call([&] { return session.Feed(); });
}

HRESULT TFiscalPrinterImpl::put_HeadText(BSTR Value)
{
    return Call([&] { return session.SetHeadText(Utf8OfBstr(Value)); });
}

HRESULT TFiscalPrinterImpl::put_BottomText(BSTR Value)
{
    return Call([&] { return session.SetBottomText(Utf8OfBstr(Value)); });
}

HRESULT TFiscalPrinterImpl::ToggleNonFiscPrinting()
{
    return Call([&] { return session.ToggleNonFiscPrinting(); });
}

HRESULT TFiscalPrinterImpl::ToggleOnlineMode()
{
    return Call([&] { return session.ToggleOnlineMode(); });
}

HRESULT TFiscalPrinterImpl::ToggleRecSumDisplay()
{
    return Call([&] { return session.ToggleRecSumDisplay(); });
}

HRESULT TFiscalPrinterImpl::get_PrintSingleQuantity(VARIANT_BOOL* Value)
{
    if (!Value) return E_POINTER;
    *Value = VARIANT_FALSE;
    return Call([&] {
        bool print = false;
        const SessionResult result = session.PrintSingleQuantity(print);
        if (result.Succeeded()) *Value = ToAutomationBool(print);
        return result;
    });
}

HRESULT TFiscalPrinterImpl::put_PrintSingleQuantity(VARIANT_BOOL Value)
{
    return Call([&] { return session.SetPrintSingleQuantity(IsAutomationTrue(Value)); });
}

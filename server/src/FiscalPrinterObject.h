/*
 * Exposes the fiscal printer to COM clients as a thin shell around one TFiscalPrinterImpl. A call
 * comes in through the vtable, or through TDualObject's Invoke, which turns a late-bound call into
 * a vtable call; impl does the work and its HRESULT goes back unchanged. CreateInstance builds the
 * object, and the constructor gives impl the object's IFiscalPrinterIO before a client can reach
 * it. References taken on any of the interfaces go to one controlling unknown.
 */
#pragma once
// FiscalPrinter: the automation object. Its IFiscalPrinter members, in the
// slot order of the type library, hand each call to TFiscalPrinterImpl,
// which checks the object's state, talks to the register and records the
// outcome; this class adds identity, aggregation and late binding, and the
// internal IFiscalPrinterIO through which the Taxes and DayRegisters
// companions reach the register, and the private ICompanionCache through
// which they leave the printer's cache (CompanionCache.h).

#include <windows.h>

#include "CompanionCache.h"
#include "DualObject.h"
#include "FiscalPrinterImpl.h"
#include "VudadazaTlb.h"

class TFiscalPrinterObject final : public TDualObject<Vudadaza_tlb::IFiscalPrinter>,
                                   public Vudadaza_tlb::IFiscalPrinterIO,
                                   public ICompanionCache {
public:
    // The class factory's instance creator.
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object)
    {
        // Create holds a reference of its own while it loads the type information and queries. On
        // success the count goes 0, 1, 2 and back to 1, the client's; if either step fails it
        // falls from 1 to 0 and the object deletes itself.
        return Create<TFiscalPrinterObject>(outer, riid, object);
    }

    explicit TFiscalPrinterObject(IUnknown* outer) : TDualObject(outer)
    {
        // The count is still 0 here, because Create takes its reference only after construction.
        // In an object that is not aggregated, an AddRef and Release pair made during this call
        // would bring it back to 0 and delete the object while it is being built.
        impl.SetCompanionAccess(static_cast<Vudadaza_tlb::IFiscalPrinterIO*>(this));
    }

    // ---- IUnknown of both interfaces ---------------------------------------
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override
    {
        // TDualObject's version covers only the IFiscalPrinter base; the other bases bring
        // IUnknown slots of their own. This override fills them all, so a query through any
        // interface reaches the same controlling unknown. When aggregated, that is the outer
        // object, which decides what is answered.
        return Controlling()->QueryInterface(riid, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Controlling()->AddRef(); }
    // The last release of an object that is not aggregated deletes it, impl included, so nothing
    // here may touch a member after this call.
    STDMETHODIMP_(ULONG) Release() override { return Controlling()->Release(); }

    // ---- IFiscalPrinterIO --------------------------------------------------
    STDMETHODIMP SetTaxRates(long ProgPass, BSTR TaxRates, long TaxType, long TaxCount) override
    {
        // The members of this interface are out of reach of late-bound callers, since Invoke works
        // from the type information of IFiscalPrinter alone.
        return impl.SetTaxRates(ProgPass, TaxRates, TaxType, TaxCount);
    }
    STDMETHODIMP GetDayRegisters(BSTR* Values) override { return impl.GetDayRegisters(Values); }
    STDMETHODIMP GetTaxRates(BSTR* TaxRates, long* TaxType) override
    {
        return impl.GetTaxRates(TaxRates, TaxType);
    }
    STDMETHODIMP GetTaxCount(long* Count) override { return impl.GetTaxCount(Count); }

    // ---- ICompanionCache --------------------------------------------------
    void STDMETHODCALLTYPE CompanionGone(IUnknown* companion,
                                         const UnsavedTaxTable* unsaved) override
    {
        // A companion may be calling from its destructor. Its count is then already 0 unless it is
        // aggregated, so companion serves for comparison only: an AddRef and Release pair would
        // delete it twice. The pointer is that of its default interface, not the IUnknown its
        // QueryInterface returns. unsaved is null when there is nothing to hand over; otherwise it
        // can point to a local of that destructor and must be copied to be kept.
        impl.CompanionGone(companion, unsaved);
    }

    // ---- IFiscalPrinter --------------------------------------------------
    STDMETHODIMP Open(long PortNum) override { return impl.Open(PortNum); }
    STDMETHODIMP Close() override { return impl.Close(); }
    // A VARIANT_BOOL is -1 for true and 0 for false, so compare with VARIANT_FALSE or zero, not
    // with 1.
    STDMETHODIMP get_Succeeded(VARIANT_BOOL* Value) override { return impl.get_Succeeded(Value); }
    STDMETHODIMP get_Failed(VARIANT_BOOL* Value) override { return impl.get_Failed(Value); }
    STDMETHODIMP get_ErrorCode(long* Value) override { return impl.get_ErrorCode(Value); }
    // By COM convention a BSTR returned through a pointer belongs to the caller, who frees it with
    // SysFreeString.
    STDMETHODIMP get_ErrorMessage(BSTR* Value) override { return impl.get_ErrorMessage(Value); }
    STDMETHODIMP get_IsOpened(VARIANT_BOOL* Value) override { return impl.get_IsOpened(Value); }
    STDMETHODIMP get_ZReportPrinted(VARIANT_BOOL* Value) override
    {
        return impl.get_ZReportPrinted(Value);
    }
    STDMETHODIMP get_FiscalMode(VARIANT_BOOL* Value) override { return impl.get_FiscalMode(Value); }
    STDMETHODIMP Feed() override { return impl.Feed(); }
    STDMETHODIMP Reset() override { return impl.Reset(); }
    STDMETHODIMP PrintZReport(long RepPass) override { return impl.PrintZReport(RepPass); }
    STDMETHODIMP PrintXReport(long RepPass) override { return impl.PrintXReport(RepPass); }
    STDMETHODIMP get_ZReportNumber(BSTR* Value) override { return impl.get_ZReportNumber(Value); }
    STDMETHODIMP get_LastRecNumber(BSTR* Value) override { return impl.get_LastRecNumber(Value); }
    STDMETHODIMP get_SerialNumber(BSTR* Value) override { return impl.get_SerialNumber(Value); }
    STDMETHODIMP get_Time(BSTR* Value) override { return impl.get_Time(Value); }
    // A BSTR passed in stays the caller's: it may be read or copied during the call but not freed.
    STDMETHODIMP put_Time(BSTR Value) override { return impl.put_Time(Value); }
    STDMETHODIMP get_Date(BSTR* Value) override { return impl.get_Date(Value); }
    STDMETHODIMP put_Date(BSTR Value) override { return impl.put_Date(Value); }
    STDMETHODIMP RegisterCashier(long CashierNumber, long Pass, BSTR Name) override
    {
        return impl.RegisterCashier(CashierNumber, Pass, Name);
    }
    STDMETHODIMP ChangeCashierPassword(long CashierNumber, long OldPass, long NewPass) override
    {
        // Three longs in a row: the compiler will not notice if the old and new passwords change
        // places.
        return impl.ChangeCashierPassword(CashierNumber, OldPass, NewPass);
    }
    STDMETHODIMP UnregisterCashier(long CashierNumber, long Pass) override
    {
        return impl.UnregisterCashier(CashierNumber, Pass);
    }
    STDMETHODIMP ChangeProgPass(long OldPass, long NewPass) override
    {
        return impl.ChangeProgPass(OldPass, NewPass);
    }
    STDMETHODIMP ChangeRepPass(long OldPass, long NewPass) override
    {
        return impl.ChangeRepPass(OldPass, NewPass);
    }
    STDMETHODIMP PrintRecItem(BSTR ArtName, long TaxNum, long Price, VARIANT_BOOL Partial,
                              long Count, long ArtNum) override
    {
        // In a late-bound call with six positional arguments, rgvarg holds them in reverse: ArtNum
        // at index 0, ArtName at 5. A NaN given as Price, parameter 2, is therefore refused with
        // argument index 6 - 1 - 2 = 3.
        return impl.PrintRecItem(ArtName, TaxNum, Price, Partial, Count, ArtNum);
    }
    STDMETHODIMP SetComment(BSTR Comment) override { return impl.SetComment(Comment); }
    STDMETHODIMP ToggleNonFiscPrinting() override { return impl.ToggleNonFiscPrinting(); }
    STDMETHODIMP CashIn(long Sum) override { return impl.CashIn(Sum); }
    STDMETHODIMP CashOut(long Sum) override { return impl.CashOut(Sum); }
    STDMETHODIMP Payment(long PaymentType, long Sum, BSTR Comment) override
    {
        // The non-finite check runs in Invoke only; a caller using the vtable directly passes a
        // long and skips it.
        return impl.Payment(PaymentType, Sum, Comment);
    }
    STDMETHODIMP put_HeadText(BSTR Value) override { return impl.put_HeadText(Value); }
    STDMETHODIMP put_BottomText(BSTR Value) override { return impl.put_BottomText(Value); }
    STDMETHODIMP DisplayLine(BSTR Line, VARIANT_BOOL HeaderLine, VARIANT_BOOL AlignRight) override
    {
        return impl.DisplayLine(Line, HeaderLine, AlignRight);
    }
    STDMETHODIMP OpenDrawer() override { return impl.OpenDrawer(); }
    STDMETHODIMP PrintReceiptCopy() override { return impl.PrintReceiptCopy(); }
    STDMETHODIMP PrintVersion() override { return impl.PrintVersion(); }
    STDMETHODIMP get_CashSum(long* Value) override { return impl.get_CashSum(Value); }
    STDMETHODIMP PrintZReportByDate(BSTR FromDate, BSTR ToDate, long RepPass,
                                    VARIANT_BOOL ShortReport) override
    {
        return impl.PrintZReportByDate(FromDate, ToDate, RepPass, ShortReport);
    }
    STDMETHODIMP PrintZReportByNum(long FromNum, long ToNum, long RepPass) override
    {
        return impl.PrintZReportByNum(FromNum, ToNum, RepPass);
    }
    STDMETHODIMP CancelReceipt() override { return impl.CancelReceipt(); }
    STDMETHODIMP PrintRecRefund(BSTR ArtName, long TaxNum, long Price, VARIANT_BOOL Partial,
                                long Count, long ArtNum) override
    {
        // The signature is the same as that of PrintRecItem, so the method called on impl is all
        // that tells a refund from a sale here.
        return impl.PrintRecRefund(ArtName, TaxNum, Price, Partial, Count, ArtNum);
    }
    STDMETHODIMP get_FiscalNumber(BSTR* Value) override { return impl.get_FiscalNumber(Value); }
    STDMETHODIMP get_Taxes(ITaxes** Value) override { return impl.get_Taxes(Value); }
    STDMETHODIMP PrintDiscount(BSTR DiscName, long TaxNum, long Sum) override
    {
        return impl.PrintDiscount(DiscName, TaxNum, Sum);
    }
    STDMETHODIMP BeginReceipt() override { return impl.BeginReceipt(); }
    STDMETHODIMP BeginRefundReceipt() override { return impl.BeginRefundReceipt(); }
    STDMETHODIMP get_TaxCount(long* Value) override { return impl.get_TaxCount(Value); }
    STDMETHODIMP get_DayRegisters(IDayRegisters** Value) override
    {
        return impl.get_DayRegisters(Value);
    }
    STDMETHODIMP get_DrawerOpened(VARIANT_BOOL* Value) override
    {
        return impl.get_DrawerOpened(Value);
    }
    STDMETHODIMP get_LastPayMoneyRecNumber(BSTR* Value) override
    {
        return impl.get_LastPayMoneyRecNumber(Value);
    }
    STDMETHODIMP get_PrintSingleQuantity(VARIANT_BOOL* Value) override
    {
        return impl.get_PrintSingleQuantity(Value);
    }
    STDMETHODIMP put_PrintSingleQuantity(VARIANT_BOOL Value) override
    {
        // A late-bound assignment names its value DISPID_PROPERTYPUT, which ParameterOf maps to
        // the last parameter, here 1 - 1 = 0. VARIANT_BOOL counts as an integer type there, so
        // assigning NaN gives DISP_E_OVERFLOW.
        return impl.put_PrintSingleQuantity(Value);
    }
    STDMETHODIMP PrintArtZReport(long RepPass) override { return impl.PrintArtZReport(RepPass); }
    STDMETHODIMP get_Status(long* Value) override { return impl.get_Status(Value); }
    STDMETHODIMP get_SalesRecOpened(VARIANT_BOOL* Value) override
    {
        return impl.get_SalesRecOpened(Value);
    }
    STDMETHODIMP get_RefundRecOpened(VARIANT_BOOL* Value) override
    {
        return impl.get_RefundRecOpened(Value);
    }
    STDMETHODIMP get_Version(BSTR* Value) override { return impl.get_Version(Value); }
    STDMETHODIMP PrintDiscountEx(long Type, long Value, BSTR Comment) override
    {
        // The text comes last here but first in PrintDiscount, and Type and Value are both longs,
        // so check the order when moving a call from one to the other.
        return impl.PrintDiscountEx(Type, Value, Comment);
    }
    STDMETHODIMP put_BaudRate(long Value) override { return impl.put_BaudRate(Value); }
    STDMETHODIMP PrintArtXReport(long RepPass) override { return impl.PrintArtXReport(RepPass); }
    STDMETHODIMP ToggleOnlineMode() override { return impl.ToggleOnlineMode(); }
    STDMETHODIMP ToggleRecSumDisplay() override { return impl.ToggleRecSumDisplay(); }
    STDMETHODIMP OpenEx(long PortNum, long BaudRate) override
    {
        return impl.OpenEx(PortNum, BaudRate);
    }
    STDMETHODIMP get_OnlineModeEnabled(VARIANT_BOOL* Value) override
    {
        return impl.get_OnlineModeEnabled(Value);
    }
    STDMETHODIMP get_RecSumDisplayEnabled(VARIANT_BOOL* Value) override
    {
        return impl.get_RecSumDisplayEnabled(Value);
    }

private:
    // Reached only after FindInterface has ruled out IUnknown, IFiscalPrinter and IDispatch. Each
    // cast must stay: the result travels as void*, and the caller uses it as an IUnknown to add
    // the reference, so a plain this would give the client the vtable of the wrong base. A null
    // result becomes E_NOINTERFACE.
    void* FindOtherInterface(REFIID riid) override
    {
        if (IsEqualIID(riid, Vudadaza_tlb::IID_IFiscalPrinterIO)) {
            return static_cast<Vudadaza_tlb::IFiscalPrinterIO*>(this);
        }
        if (IsEqualIID(riid, IID_ICompanionCache)) return static_cast<ICompanionCache*>(this);
        return nullptr;
    }

    // Destroyed before the base class, whose destructor unlocks the module, so the library is
    // still locked while impl cleans up.
    TFiscalPrinterImpl impl;
};

#pragma once
// TFiscalPrinterImpl: the fiscal printer object behind the automation class
// FiscalPrinter, a facade over one Tavro::RegisterSession. Each member
// converts its automation arguments (BSTR through the ANSI code page,
// VARIANT_BOOL, output pointers), calls the session and turns the session's
// result into its HRESULT; what the register is sent, the receipt state and
// the error codes are the session's.
//
// Using it from C++ (the automation shell does this; the hub and tavro-cli
// use the session itself):
//
//     TFiscalPrinterImpl printer;           // real serial port (Win32)
//     // or: ScriptedPort port; TFiscalPrinterImpl printer(port);  (tests)
//     if (printer.OpenEx(5, 9600) != S_OK) {   // COM5 at 9600 baud
//         long code = 0; printer.get_ErrorCode(&code);
//         BSTR text = nullptr; printer.get_ErrorMessage(&text);  // caller frees
//         ...
//     }
//     printer.BeginReceipt();
//     printer.PrintRecItem(name, 1, 350, VARIANT_FALSE, 1, 12);
//     printer.Payment(Tavro::ptTavroCashPay, 0, nullptr);
//     printer.Close();
//
// Every member has the name, parameter types and result of its row in the
// IFiscalPrinter interface (properties as get_X/put_X, in the interface's
// slot order), so the automation shell only has to put the interfaces on
// top. Results: S_OK on success (ErrorCode 0); S_FALSE on an ordinary
// failure, the reason in ErrorCode/ErrorMessage; E_UNEXPECTED when an
// exception escaped (ErrorCode 1); E_INVALIDARG for an unknown discount
// type; E_POINTER for a null output pointer (nothing else happens then). A
// null BSTR argument counts as the empty string. Output strings are new
// BSTRs owned by the caller.
//
// Not thread-safe: one caller at a time (the apartment serialises calls).

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>

#include "CompanionCache.h"
#include "RegisterSession.h"
#include "StatusRecord.h"
#include "TavroError.h"
#include "UniqueComRef.h"

// Interfaces of the type library VUDAdaza, declared by its generated header
// at global scope. Only the companion code includes that header: its
// enumerators share names with the object's own in namespace Tavro.
struct ITaxes;
struct IDayRegisters;
struct IFiscalPrinterIO;

class TFiscalPrinterImpl {
public:
    // With the Win32 serial port.
    TFiscalPrinterImpl();
    // With an injected port, which must outlive the object.
    explicit TFiscalPrinterImpl(ITavroPort& port);
    ~TFiscalPrinterImpl();
    TFiscalPrinterImpl(const TFiscalPrinterImpl&) = delete;
    TFiscalPrinterImpl& operator=(const TFiscalPrinterImpl&) = delete;

    // ---- IFiscalPrinter, in slot order ----------------------------------
    HRESULT STDMETHODCALLTYPE Open(long PortNum);
    HRESULT STDMETHODCALLTYPE Close();
    HRESULT STDMETHODCALLTYPE get_Succeeded(VARIANT_BOOL* Value);
    HRESULT STDMETHODCALLTYPE get_Failed(VARIANT_BOOL* Value);
    HRESULT STDMETHODCALLTYPE get_ErrorCode(long* Value);
    HRESULT STDMETHODCALLTYPE get_ErrorMessage(BSTR* Value);
    HRESULT STDMETHODCALLTYPE get_IsOpened(VARIANT_BOOL* Value);
    HRESULT STDMETHODCALLTYPE get_ZReportPrinted(VARIANT_BOOL* Value);
    HRESULT STDMETHODCALLTYPE get_FiscalMode(VARIANT_BOOL* Value);
    HRESULT STDMETHODCALLTYPE Feed();
    HRESULT STDMETHODCALLTYPE Reset();
    HRESULT STDMETHODCALLTYPE PrintZReport(long RepPass);
    HRESULT STDMETHODCALLTYPE PrintXReport(long RepPass);
    HRESULT STDMETHODCALLTYPE get_ZReportNumber(BSTR* Value);
    HRESULT STDMETHODCALLTYPE get_LastRecNumber(BSTR* Value);
    HRESULT STDMETHODCALLTYPE get_SerialNumber(BSTR* Value);
    HRESULT STDMETHODCALLTYPE get_Time(BSTR* Value);
    HRESULT STDMETHODCALLTYPE put_Time(BSTR Value);
    HRESULT STDMETHODCALLTYPE get_Date(BSTR* Value);
    HRESULT STDMETHODCALLTYPE put_Date(BSTR Value);
    HRESULT STDMETHODCALLTYPE RegisterCashier(long CashierNumber, long Pass, BSTR Name);
    HRESULT STDMETHODCALLTYPE ChangeCashierPassword(long CashierNumber, long OldPass, long NewPass);
    HRESULT STDMETHODCALLTYPE UnregisterCashier(long CashierNumber, long Pass);
    HRESULT STDMETHODCALLTYPE ChangeProgPass(long OldPass, long NewPass);
    HRESULT STDMETHODCALLTYPE ChangeRepPass(long OldPass, long NewPass);
    HRESULT STDMETHODCALLTYPE PrintRecItem(BSTR ArtName, long TaxNum, long Price,
                                           VARIANT_BOOL Partial, long Count, long ArtNum);
    HRESULT STDMETHODCALLTYPE SetComment(BSTR Comment);
    HRESULT STDMETHODCALLTYPE ToggleNonFiscPrinting();
    HRESULT STDMETHODCALLTYPE CashIn(long Sum);
    HRESULT STDMETHODCALLTYPE CashOut(long Sum);
    HRESULT STDMETHODCALLTYPE Payment(long PaymentType, long Sum, BSTR Comment);
    HRESULT STDMETHODCALLTYPE put_HeadText(BSTR Value);
    HRESULT STDMETHODCALLTYPE put_BottomText(BSTR Value);
    HRESULT STDMETHODCALLTYPE DisplayLine(BSTR Line, VARIANT_BOOL HeaderLine,
                                          VARIANT_BOOL AlignRight);
    HRESULT STDMETHODCALLTYPE OpenDrawer();
    HRESULT STDMETHODCALLTYPE PrintReceiptCopy();
    HRESULT STDMETHODCALLTYPE PrintVersion();
    HRESULT STDMETHODCALLTYPE get_CashSum(long* Value);
    HRESULT STDMETHODCALLTYPE PrintZReportByDate(BSTR FromDate, BSTR ToDate, long RepPass,
                                                 VARIANT_BOOL ShortReport);
    HRESULT STDMETHODCALLTYPE PrintZReportByNum(long FromNum, long ToNum, long RepPass);
    HRESULT STDMETHODCALLTYPE CancelReceipt();
    HRESULT STDMETHODCALLTYPE PrintRecRefund(BSTR ArtName, long TaxNum, long Price,
                                             VARIANT_BOOL Partial, long Count, long ArtNum);
    HRESULT STDMETHODCALLTYPE get_FiscalNumber(BSTR* Value);
    // The companion Taxes object, created at the first read and refreshed
    // from the register at every read; the caller gets a new reference.
    HRESULT STDMETHODCALLTYPE get_Taxes(::ITaxes** Value);
    HRESULT STDMETHODCALLTYPE PrintDiscount(BSTR DiscName, long TaxNum, long Sum);
    HRESULT STDMETHODCALLTYPE BeginReceipt();
    HRESULT STDMETHODCALLTYPE BeginRefundReceipt();
    HRESULT STDMETHODCALLTYPE get_TaxCount(long* Value);
    HRESULT STDMETHODCALLTYPE get_DayRegisters(::IDayRegisters** Value);
    HRESULT STDMETHODCALLTYPE get_DrawerOpened(VARIANT_BOOL* Value);
    HRESULT STDMETHODCALLTYPE get_LastPayMoneyRecNumber(BSTR* Value);
    HRESULT STDMETHODCALLTYPE get_PrintSingleQuantity(VARIANT_BOOL* Value);
    HRESULT STDMETHODCALLTYPE put_PrintSingleQuantity(VARIANT_BOOL Value);
    HRESULT STDMETHODCALLTYPE PrintArtZReport(long RepPass);
    HRESULT STDMETHODCALLTYPE get_Status(long* Value);
    HRESULT STDMETHODCALLTYPE get_SalesRecOpened(VARIANT_BOOL* Value);
    HRESULT STDMETHODCALLTYPE get_RefundRecOpened(VARIANT_BOOL* Value);
    HRESULT STDMETHODCALLTYPE get_Version(BSTR* Value);
    HRESULT STDMETHODCALLTYPE PrintDiscountEx(long Type, long Value, BSTR Comment);
    HRESULT STDMETHODCALLTYPE put_BaudRate(long Value);
    HRESULT STDMETHODCALLTYPE PrintArtXReport(long RepPass);
    HRESULT STDMETHODCALLTYPE ToggleOnlineMode();
    HRESULT STDMETHODCALLTYPE ToggleRecSumDisplay();
    HRESULT STDMETHODCALLTYPE OpenEx(long PortNum, long BaudRate);
    HRESULT STDMETHODCALLTYPE get_OnlineModeEnabled(VARIANT_BOOL* Value);
    HRESULT STDMETHODCALLTYPE get_RecSumDisplayEnabled(VARIANT_BOOL* Value);

    // ---- IFiscalPrinterIO, in slot order: the companions' access --------
    // Byte containers: TaxRates in is TaxCount 16-bit little-endian rates
    // (missing bytes count as 0); TaxRates out is six 32-bit rates (24
    // bytes); Values is six sales then six refund amounts, 32-bit (48 bytes).
    HRESULT STDMETHODCALLTYPE SetTaxRates(long ProgPass, BSTR TaxRates, long TaxType,
                                          long TaxCount);
    HRESULT STDMETHODCALLTYPE GetDayRegisters(BSTR* Values);
    HRESULT STDMETHODCALLTYPE GetTaxRates(BSTR* TaxRates, long* TaxType);
    HRESULT STDMETHODCALLTYPE GetTaxCount(long* Count);

    // The IFiscalPrinterIO through which the automation shell exposes this
    // object. The companions receive counted references to it; this object
    // does not count its own interface. It must also answer the private
    // ICompanionCache (CompanionCache.h) by calling CompanionGone below.
    // Without it the companion properties fail with E_UNEXPECTED.
    void SetCompanionAccess(::IFiscalPrinterIO* access) { companionAccess = access; }

    // A companion this object may have cached is going away: the cached
    // pointer is forgotten, and the next read of its property makes a new
    // one. The unsaved changes of the Taxes companion are kept for that
    // next one.
    void CompanionGone(IUnknown* companion, const UnsavedTaxTable* unsaved) noexcept;

    Tavro::TReceiptState ReceiptState() const { return session.ReceiptState(); }
    long LastError() const { return session.ErrorCode(); }
    bool HasProtocolLevel(std::uint32_t level) const { return session.HasProtocolLevel(level); }
    // The session behind the object.
    Tavro::RegisterSession& Session() { return session; }

private:
    // Runs one call: its conversions and the session's operation, whose
    // result it turns into the HRESULT. A conversion that throws counts as
    // an exception of the operation.
    template <class Body>
    HRESULT Call(Body&& body) noexcept;
    HRESULT ItemLine(bool refund, BSTR ArtName, long TaxNum, long Price, VARIANT_BOOL Partial,
                     long Count, long ArtNum);
    HRESULT StatusFlag(VARIANT_BOOL* Value, bool Tavro::StatusRecord::*field);
    HRESULT StatusText(BSTR* Value, std::string Tavro::StatusRecord::*field);
    HRESULT Counter(BSTR* Value,
                    Tavro::SessionResult (Tavro::RegisterSession::*read)(std::string&));
    template <class Interface>
    HRESULT Companion(REFCLSID clsid, IUnknown*& cached, Interface** Value);
    // What a new companion takes over from the ones before it.
    HRESULT Inherit(::ITaxes* taxes);
    HRESULT Inherit(::IDayRegisters*) { return S_OK; }

    // Fields, in this order.
    Tavro::RegisterSession session;
    // Companion objects, created by their properties: the companion's
    // ITaxes or IDayRegisters (as the IUnknown it derives from), NOT
    // counted. Each companion counts its reference to this object instead
    // and clears its pointer here when it goes (CompanionCache.h), so
    // neither keeps the other alive once the clients let go.
    IUnknown* taxesObject = nullptr;
    IUnknown* dayRegistersObject = nullptr;
    // The unsaved changes of a Taxes companion that went, for the next.
    bool hasUnsavedTaxes = false;
    UnsavedTaxTable unsavedTaxes = {};
    ::IFiscalPrinterIO* companionAccess = nullptr;
};

// Sales and refund receipts, cash in and out.

#include "FiscalPrinterImpl.h"

#include "AnsiText.h"
#include "ArgumentConversions.h"

using namespace Tavro;

HRESULT TFiscalPrinterImpl::BeginReceipt()
{
    return Guarded([&] {
        // The register opens its receipt with the first line; until then the
        // object only remembers which kind the lines belong to.
        if (!RequireNoReceipt()) return S_FALSE;
        receiptState = rsSales;
        return Finish(true);
    });
}

HRESULT TFiscalPrinterImpl::BeginRefundReceipt()
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return S_FALSE;
        receiptState = rsRefund;
        return Finish(true);
    });
}

HRESULT TFiscalPrinterImpl::ItemLine(bool refund, BSTR ArtName, long TaxNum, long Price,
                                     VARIANT_BOOL Partial, long Count, long ArtNum)
{
    return Guarded([&] {
        if (!(refund ? RequireRefundReceipt() : RequireSalesReceipt())) return S_FALSE;
        const std::string name = AnsiOfBstr(ArtName);
        const ItemQuantity quantity = ItemQuantityOf(Partial, Count, printSingleQuantity);
        const auto line = refund ? &TTavroDriver::RefundItem : &TTavroDriver::SaleItem;
        const TavroDriverResult result =
            (driver.*line)(quantity.quantity, quantity.decimals, quantity.hideQuantity,
                           static_cast<std::int32_t>(Price), TaxByteOf(TaxNum), name.c_str(),
                           static_cast<std::uint32_t>(ArtNum));
        if (ApplyDriverResult(result, true, true)) return Finish(true);
        // The register may have dropped the receipt with the refused line;
        // follow it without hiding the line's error.
        ResyncReceiptState();
        return S_FALSE;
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
    return Guarded([&] {
        if (!RequireSalesReceipt()) return S_FALSE;
        const std::string name = AnsiOfBstr(DiscName);
        // A discount is a sales line of one unit at the negated sum, without
        // a quantity.
        return FinishExchange(driver.SaleItem(1, 0, true, DiscountLinePrice(Sum), TaxByteOf(TaxNum),
                                              name.c_str(), 0));
    });
}

HRESULT TFiscalPrinterImpl::PrintDiscountEx(long Type, long Value, BSTR Comment)
{
    return Guarded([&] {
        if (!RequireReceipt() || !RequireProtocolLevel(1)) return S_FALSE;
        DiscountRequest request{};
        if (!DiscountRequestOf(Type, Value, request)) return E_INVALIDARG;
        const std::string comment = AnsiOfBstr(Comment);
        return FinishExchange(driver.Discount(request.kind, request.value, comment.c_str()));
    });
}

HRESULT TFiscalPrinterImpl::SetComment(BSTR Comment)
{
    return Guarded([&] {
        if (!RequireReceipt()) return S_FALSE;
        const std::string comment = AnsiOfBstr(Comment);
        return FinishExchange(driver.PrintComment(comment.c_str(), receiptState == rsRefund));
    });
}

HRESULT TFiscalPrinterImpl::Payment(long PaymentType, long Sum, BSTR Comment)
{
    return Guarded([&] {
        if (!RequireReceipt()) return S_FALSE;
        const std::string comment = AnsiOfBstr(Comment);
        const PaymentAmount amount = PaymentAmountOf(Sum);
        const bool paid =
            ApplyDriverResult(driver.Payment(static_cast<std::uint8_t>(PaymentType), amount.sum,
                                             amount.payAll, comment.c_str()),
                              true, true);
        // A payment that covers the total closes the receipt on the register;
        // only the register knows whether it did.
        ResyncReceiptState();
        if (paid) return Finish(true);
        // Refused, yet the register closed the receipt: the payment is done.
        if (receiptState == rsNone) return Finish(true);
        return S_FALSE;
    });
}

HRESULT TFiscalPrinterImpl::CancelReceipt()
{
    return Guarded([&] {
        if (!RequireReceipt()) return S_FALSE;
        if (!ApplyDriverResult(driver.CancelReceipt(), true, true)) return S_FALSE;
        receiptState = rsNone;
        return Finish(true);
    });
}

HRESULT TFiscalPrinterImpl::PrintReceiptCopy()
{
    return DriverCommand(&TFiscalPrinterImpl::RequireNoReceipt, &TTavroDriver::PrintReceiptCopy);
}

HRESULT TFiscalPrinterImpl::CashMovement(bool in, long Sum)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return S_FALSE;
        const TavroDriverResult result = in ? driver.CashIn(static_cast<std::int32_t>(Sum))
                                            : driver.CashOut(static_cast<std::int32_t>(Sum));
        if (ApplyDriverResult(result, true, true)) return Finish(true);
        // The register answers a completed cash movement with an error byte
        // and status bits together; that answer counts as done.
        if (replyErrorWithStatus) return Finish(true);
        return S_FALSE;
    });
}

HRESULT TFiscalPrinterImpl::CashIn(long Sum)
{
    return CashMovement(true, Sum);
}

HRESULT TFiscalPrinterImpl::CashOut(long Sum)
{
    return CashMovement(false, Sum);
}

// Sales and refund receipts, cash in and out.

#include "FiscalPrinterImpl.h"

#include "AnsiText.h"
#include "ArgumentConversions.h"
#include "ArgumentRanges.h"

using namespace Tavro;

namespace {

// The register answers a payment outside a receipt with this error byte.
constexpr std::uint8_t kNoReceiptErrorByte = 39;

} // namespace

HRESULT TFiscalPrinterImpl::BeginReceipt()
{
    return Guarded([&] {
        // The register opens its receipt with the first line; until then the
        // object only remembers which kind the lines belong to.
        if (!RequireNoReceipt()) return S_FALSE;
        receiptState = rsSales;
        registerHasReceipt = false;
        return Finish(true);
    });
}

HRESULT TFiscalPrinterImpl::BeginRefundReceipt()
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return S_FALSE;
        receiptState = rsRefund;
        registerHasReceipt = false;
        return Finish(true);
    });
}

HRESULT TFiscalPrinterImpl::ItemLine(bool refund, BSTR ArtName, long TaxNum, long Price,
                                     VARIANT_BOOL Partial, long Count, long ArtNum)
{
    return Guarded([&] {
        if (!(refund ? RequireRefundReceipt() : RequireSalesReceipt())) return S_FALSE;
        // Only the low 24 bits of the count, one byte of the tax group and
        // two bytes of the article (below level 1) reach the register.
        const ArgumentRange& article =
            HasProtocolLevel(1) ? Ranges::kArticle : Ranges::kArticleLevel0;
        if (!RequireArgument(Ranges::kItemCount.Holds(Count) && Ranges::kTaxGroup.Holds(TaxNum) &&
                             Ranges::kItemPrice.Holds(Price) && article.Holds(ArtNum)))
            return S_FALSE;
        const std::string name = AnsiOfBstr(ArtName);
        const ItemQuantity quantity = ItemQuantityOf(Partial, Count, printSingleQuantity);
        const auto line = refund ? &TTavroDriver::RefundItem : &TTavroDriver::SaleItem;
        const TavroDriverResult result =
            (driver.*line)(quantity.quantity, quantity.decimals, quantity.hideQuantity,
                           static_cast<std::int32_t>(Price), TaxByteOf(TaxNum), name.c_str(),
                           static_cast<std::uint32_t>(ArtNum));
        // A whole answer to this very line without an error byte is the
        // register's word that it took the line; status bits beside it (paper
        // running out, say) tell its state and stay readable through Status.
        // Failing such a line would have a retry sell it twice.
        if (ApplyDriverResult(result, true, false)) {
            registerHasReceipt = true;
            return Finish(true);
        }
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
        // A negative sum would print a surcharge.
        if (!RequireArgument(Ranges::kTaxGroup.Holds(TaxNum) && Ranges::kSum.Holds(Sum)))
            return S_FALSE;
        const std::string name = AnsiOfBstr(DiscName);
        // A discount is a sales line of one unit at the negated sum, without
        // a quantity.
        return ReceiptLine(driver.SaleItem(1, 0, true, DiscountLinePrice(Sum), TaxByteOf(TaxNum),
                                           name.c_str(), 0));
    });
}

HRESULT TFiscalPrinterImpl::PrintDiscountEx(long Type, long Value, BSTR Comment)
{
    return Guarded([&] {
        if (!RequireReceipt() || !RequireProtocolLevel(1)) return S_FALSE;
        DiscountRequest request{};
        if (!DiscountRequestOf(Type, Value, request)) return E_INVALIDARG;
        // Bit 31 of the value tells discount from surcharge: a negative value
        // would turn one into the other.
        if (!RequireArgument(Ranges::kSum.Holds(Value))) return S_FALSE;
        const std::string comment = AnsiOfBstr(Comment);
        return ReceiptLine(driver.Discount(request.kind, request.value, comment.c_str()));
    });
}

HRESULT TFiscalPrinterImpl::SetComment(BSTR Comment)
{
    return Guarded([&] {
        if (!RequireReceipt()) return S_FALSE;
        const std::string comment = AnsiOfBstr(Comment);
        return ReceiptLine(driver.PrintComment(comment.c_str(), receiptState == rsRefund));
    });
}

HRESULT TFiscalPrinterImpl::Payment(long PaymentType, long Sum, BSTR Comment)
{
    return Guarded([&] {
        if (!RequireReceipt()) return S_FALSE;
        // Bit 31 of the sum means "pay the rest", and only two bits of the
        // type are sent: anything else would be paid as something else.
        if (!RequireArgument(Ranges::kPaymentType.Holds(PaymentType) && Ranges::kSum.Holds(Sum)))
            return S_FALSE;
        const std::string comment = AnsiOfBstr(Comment);
        const PaymentAmount amount = PaymentAmountOf(Sum);
        // As with an item line, status bits beside an error byte of 0 do not
        // undo a payment the register took: a partial payment failed on them
        // would be paid again.
        const TavroDriverResult result = driver.Payment(static_cast<std::uint8_t>(PaymentType),
                                                        amount.sum, amount.payAll, comment.c_str());
        const bool paid = ApplyDriverResult(result, true, false);
        const bool registerSaysNoReceipt = driver.ErrorCode() == kNoReceiptErrorByte;
        // A payment that covers the total closes the receipt on the register;
        // only the register knows whether it did. After a line fault the
        // first status read may meet the payment's late answer: it is asked
        // again.
        if (paid || !MayHaveBeenCarriedOut(result))
            ResyncReceiptState();
        else
            AskAgain([&] { return QuietResync(); });
        if (paid) return Finish(true);
        // Refused, yet the register closed the receipt it had open: the
        // payment is done. A register that never had one (no line was
        // accepted, or it says so) was paid nothing.
        if (receiptState == rsNone && registerHasReceipt && !registerSaysNoReceipt)
            return Finish(true);
        return S_FALSE;
    });
}

HRESULT TFiscalPrinterImpl::CancelReceipt()
{
    return Guarded([&] {
        if (!RequireReceipt()) return S_FALSE;
        if (!ApplyDriverResult(driver.CancelReceipt(), true, true)) {
            // The register may have nothing open (no line of this receipt
            // reached it: it answers "no receipt"), or it cancelled and its
            // answer was lost. Either way a register without a receipt open
            // ends the object's receipt too.
            ResyncReceiptState();
            if (receiptState != rsNone) return S_FALSE;
        }
        receiptState = rsNone;
        return Finish(true);
    });
}

HRESULT TFiscalPrinterImpl::PrintReceiptCopy()
{
    return DriverCommand(&TFiscalPrinterImpl::RequireNoReceipt, &TTavroDriver::PrintReceiptCopy);
}

HRESULT TFiscalPrinterImpl::ReceiptLine(TavroDriverResult result)
{
    if (!ApplyDriverResult(result, true, true)) return S_FALSE;
    registerHasReceipt = true;
    return Finish(true);
}

TavroDriverResult TFiscalPrinterImpl::QuietCashSum(std::int64_t& sum)
{
    std::array<std::uint8_t, 8> answer = {};
    const TavroDriverResult result = driver.GetCashSum(answer);
    // Status bits do not make the sum less true (with the paper out every
    // answer carries one), so the data of such an answer counts too.
    if (!ApplyDriverResult(result, false, false)) return result;
    // Evidence must be the whole sum: missing bytes counted as 0 could
    // make a sum that did not move look as if it had.
    if (driver.AnswerLength() < 4) return drIncompleteAnswer;
    sum = CashSumOf(answer);
    return drOk;
}

HRESULT TFiscalPrinterImpl::CashMovement(bool in, long Sum)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return S_FALSE;
        if (!RequireArgument(Ranges::kSum.Holds(Sum))) return S_FALSE;
        // An answer lost on the line, status bits, or an error byte with
        // status bits may all come with a movement the register carried
        // out. Only its cash sum tells, and only against the sum before:
        // that is read first.
        std::int64_t before = 0;
        const bool knownBefore = QuietCashSum(before) == drOk;
        const TavroDriverResult result = in ? driver.CashIn(static_cast<std::int32_t>(Sum))
                                            : driver.CashOut(static_cast<std::int32_t>(Sum));
        if (ApplyDriverResult(result, true, true)) return Finish(true);
        if (!MayHaveBeenCarriedOut(result) || !knownBefore || Sum == 0) return S_FALSE;
        // Done when the drawer's sum moved by exactly this sum.
        std::int64_t after = 0;
        if (AskAgain([&] { return QuietCashSum(after); }) &&
            after == before + (in ? Sum : -static_cast<std::int64_t>(Sum)))
            return Finish(true);
        return S_FALSE; // lastError keeps the error of the movement itself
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

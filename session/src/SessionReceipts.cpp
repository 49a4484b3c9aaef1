// Sales and refund receipts, cash in and out, and the evidence that tells
// whether a request whose answer went astray was carried out.

#include "RegisterSession.h"

#include <memory>

#include "ArgumentConversions.h"
#include "ArgumentRanges.h"
#include "RegisterMemory.h"
#include "SessionGuard.h"
#include "TavroTextForms.h"

namespace Tavro {

namespace {

// The register answers a payment outside a receipt with this error byte.
constexpr std::uint8_t kNoReceiptErrorByte = 39;

// Reads the evidence again after a failure that may have been carried out.
// The first read may meet the late answer of the failed request instead of
// its own, or a register still at work on it, so it is tried a few times; a
// register that refuses the read, or stays silent twice, cannot be asked.
template <class Read>
bool AskAgain(Read&& read)
{
    constexpr int kAttempts = 3;
    int silences = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const TavroDriverResult result = read();
        if (result == drOk) return true;
        if (result == drDeviceError) return false;
        if (result == drNoAnswer && ++silences == 2) return false;
    }
    return false;
}

} // namespace

SessionResult RegisterSession::BeginReceipt()
{
    return Guarded([&] {
        // The register opens its receipt with the first line; until then the
        // session only remembers which kind the lines belong to.
        if (!RequireNoReceipt()) return SessionOutcome::failed;
        receiptState = rsSales;
        registerHasReceipt = false;
        return Finish(true);
    });
}

SessionResult RegisterSession::BeginRefundReceipt()
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return SessionOutcome::failed;
        receiptState = rsRefund;
        registerHasReceipt = false;
        return Finish(true);
    });
}

SessionResult RegisterSession::ItemLine(bool refund, const std::string& name, long taxNum,
                                        long price, bool partial, long count, long article)
{
    return Guarded([&] {
        if (!(refund ? RequireRefundReceipt() : RequireSalesReceipt()))
            return SessionOutcome::failed;
        // Only the low 24 bits of the count, one byte of the tax group and
        // two bytes of the article (below level 1) reach the register.
        const ArgumentRange& articleRange =
            HasProtocolLevel(1) ? Ranges::kArticle : Ranges::kArticleLevel0;
        if (!RequireArgument(Ranges::kItemCount.Holds(count) && Ranges::kTaxGroup.Holds(taxNum) &&
                             Ranges::kItemPrice.Holds(price) && articleRange.Holds(article)))
            return SessionOutcome::failed;
        const std::string text = DriverTextOfUtf8(name);
        const ItemQuantity quantity = ItemQuantityOf(partial, count, printSingleQuantity);
        const auto line = refund ? &TTavroDriver::RefundItem : &TTavroDriver::SaleItem;
        const TavroDriverResult result =
            (driver.*line)(quantity.quantity, quantity.decimals, quantity.hideQuantity,
                           static_cast<std::int32_t>(price), TaxByteOf(taxNum), text.c_str(),
                           static_cast<std::uint32_t>(article));
        // A whole answer to this very line without an error byte is the
        // register's word that it took the line; status bits beside it (paper
        // running out, say) tell its state and stay readable through the
        // status byte. Failing such a line would have a retry sell it twice.
        if (ApplyDriverResult(result, true, false)) {
            registerHasReceipt = true;
            return Finish(true);
        }
        // The register may have dropped the receipt with the refused line;
        // follow it without hiding the line's error.
        QuietResync();
        return SessionOutcome::failed;
    });
}

SessionResult RegisterSession::PrintRecItem(const std::string& name, long taxNum, long price,
                                            bool partial, long count, long article)
{
    return ItemLine(false, name, taxNum, price, partial, count, article);
}

SessionResult RegisterSession::PrintRecRefund(const std::string& name, long taxNum, long price,
                                              bool partial, long count, long article)
{
    return ItemLine(true, name, taxNum, price, partial, count, article);
}

SessionResult RegisterSession::PrintDiscount(const std::string& name, long taxNum, long sum)
{
    return Guarded([&] {
        if (!RequireSalesReceipt()) return SessionOutcome::failed;
        // A negative sum would print a surcharge.
        if (!RequireArgument(Ranges::kTaxGroup.Holds(taxNum) && Ranges::kSum.Holds(sum)))
            return SessionOutcome::failed;
        const std::string text = DriverTextOfUtf8(name);
        // A discount is a sales line of one unit at the negated sum, without
        // a quantity.
        return ReceiptLine(driver.SaleItem(1, 0, true, DiscountLinePrice(sum), TaxByteOf(taxNum),
                                           text.c_str(), 0));
    });
}

SessionResult RegisterSession::PrintDiscountEx(long type, long value, const std::string& comment)
{
    return Guarded([&] {
        if (!RequireReceipt() || !RequireProtocolLevel(1)) return SessionOutcome::failed;
        DiscountRequest request{};
        if (!DiscountRequestOf(type, value, request)) return SessionOutcome::invalidArgument;
        // Bit 31 of the value tells discount from surcharge: a negative value
        // would turn one into the other.
        if (!RequireArgument(Ranges::kSum.Holds(value))) return SessionOutcome::failed;
        const std::string text = DriverTextOfUtf8(comment);
        return ReceiptLine(driver.Discount(request.kind, request.value, text.c_str()));
    });
}

SessionResult RegisterSession::SetComment(const std::string& comment)
{
    return Guarded([&] {
        if (!RequireReceipt()) return SessionOutcome::failed;
        const std::string text = DriverTextOfUtf8(comment);
        return ReceiptLine(driver.PrintComment(text.c_str(), receiptState == rsRefund));
    });
}

SessionResult RegisterSession::Payment(long paymentType, long sum, const std::string& comment)
{
    return Guarded([&] {
        if (!RequireReceipt()) return SessionOutcome::failed;
        // Bit 31 of the sum means "pay the rest", and only two bits of the
        // type are sent: anything else would be paid as something else.
        if (!RequireArgument(Ranges::kPaymentType.Holds(paymentType) && Ranges::kSum.Holds(sum)))
            return SessionOutcome::failed;
        const std::string text = DriverTextOfUtf8(comment);
        const PaymentAmount amount = PaymentAmountOf(sum);
        // As with an item line, status bits beside an error byte of 0 do not
        // undo a payment the register took: a partial payment failed on them
        // would be paid again.
        const TavroDriverResult result = driver.Payment(static_cast<std::uint8_t>(paymentType),
                                                        amount.sum, amount.payAll, text.c_str());
        const bool paid = ApplyDriverResult(result, true, false);
        const bool registerSaysNoReceipt = driver.ErrorCode() == kNoReceiptErrorByte;
        // A payment that covers the total closes the receipt on the register;
        // only the register knows whether it did. After a line fault the
        // first status read may meet the payment's late answer: it is asked
        // again.
        if (paid || !MayHaveBeenCarriedOut(result))
            QuietResync();
        else
            AskAgain([&] { return QuietResync(); });
        if (paid) return Finish(true);
        // Refused, yet the register closed the receipt it had open: the
        // payment is done. A register that never had one (no line was
        // accepted, or it says so) was paid nothing.
        if (receiptState == rsNone && registerHasReceipt && !registerSaysNoReceipt)
            return Finish(true);
        return SessionOutcome::failed;
    });
}

SessionResult RegisterSession::CancelReceipt()
{
    return Guarded([&] {
        if (!RequireReceipt()) return SessionOutcome::failed;
        if (!ApplyDriverResult(driver.CancelReceipt(), true, true)) {
            // The register may have nothing open (no line of this receipt
            // reached it: it answers "no receipt"), or it cancelled and its
            // answer was lost. Either way a register without a receipt open
            // ends the session's receipt too.
            QuietResync();
            if (receiptState != rsNone) return SessionOutcome::failed;
        }
        receiptState = rsNone;
        return Finish(true);
    });
}

SessionResult RegisterSession::PrintReceiptCopy()
{
    return DriverCommand(&RegisterSession::RequireNoReceipt, &TTavroDriver::PrintReceiptCopy);
}

SessionOutcome RegisterSession::ReceiptLine(TavroDriverResult result)
{
    if (!ApplyDriverResult(result, true, true)) return SessionOutcome::failed;
    registerHasReceipt = true;
    return Finish(true);
}

TavroDriverResult RegisterSession::QuietCashSum(std::int64_t& sum)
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

SessionResult RegisterSession::CashMovement(bool in, long sum)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return SessionOutcome::failed;
        if (!RequireArgument(Ranges::kSum.Holds(sum))) return SessionOutcome::failed;
        // An answer lost on the line, status bits, or an error byte with
        // status bits may all come with a movement the register carried
        // out. Only its cash sum tells, and only against the sum before:
        // that is read first.
        std::int64_t before = 0;
        const bool knownBefore = QuietCashSum(before) == drOk;
        const TavroDriverResult result = in ? driver.CashIn(static_cast<std::int32_t>(sum))
                                            : driver.CashOut(static_cast<std::int32_t>(sum));
        if (ApplyDriverResult(result, true, true)) return Finish(true);
        if (!MayHaveBeenCarriedOut(result) || !knownBefore || sum == 0)
            return SessionOutcome::failed;
        // Done when the drawer's sum moved by exactly this sum.
        std::int64_t after = 0;
        if (AskAgain([&] { return QuietCashSum(after); }) &&
            after == before + (in ? sum : -static_cast<std::int64_t>(sum)))
            return Finish(true);
        return SessionOutcome::failed; // lastError keeps the error of the movement itself
    });
}

SessionResult RegisterSession::CashIn(long sum)
{
    return CashMovement(true, sum);
}

SessionResult RegisterSession::CashOut(long sum)
{
    return CashMovement(false, sum);
}

// ---- Reports -------------------------------------------------------------------

TavroDriverResult RegisterSession::QuietZReportCounter(std::uint16_t& counter)
{
    std::vector<std::uint8_t> bytes;
    const TavroDriverResult result =
        driver.ReadMemory(RegisterMemory::kZReportCounter, RegisterMemory::kArea,
                          RegisterMemory::kCounterBytes, bytes);
    // Status bits do not make the counter less true: the data of such an
    // answer counts too.
    if (!ApplyDriverResult(result, false, false)) return result;
    if (bytes.size() < RegisterMemory::kCounterBytes) return drIncompleteAnswer;
    counter = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    return drOk;
}

SessionResult RegisterSession::PrintZReport(long password)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return SessionOutcome::failed;
        if (!RequireArgument(Ranges::kReportPassword.Holds(password)))
            return SessionOutcome::failed;
        // A lost or damaged answer, status bits, or an error byte with status
        // bits may come with a closed day or with a refusal (paper out); the
        // Z-report counter tells which, against its value before.
        std::uint16_t before = 0;
        const bool knownBefore = QuietZReportCounter(before) == drOk;
        const TavroDriverResult result = driver.PrintZReport(static_cast<std::uint16_t>(password));
        if (ApplyDriverResult(result, true, true)) return Finish(true);
        if (!MayHaveBeenCarriedOut(result) || !knownBefore) return SessionOutcome::failed;
        std::uint16_t after = 0;
        if (AskAgain([&] { return QuietZReportCounter(after); }) &&
            after == static_cast<std::uint16_t>(before + 1))
            return Finish(true);
        return SessionOutcome::failed; // lastError keeps the error of the report itself
    });
}

} // namespace Tavro

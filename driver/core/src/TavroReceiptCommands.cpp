// Commands used while a receipt is being built.
#include "TavroCommandData.h"
#include "ArgumentRanges.h"
#include "TavroDriver.h"
#include "TavroText.h"

namespace {

// Checks the arguments of each receipt command, packs them into the request's data bytes and hands
// these to SendCommand, whose result goes back to the caller. Sale and refund share SendItem and
// differ in the command code and in how a negative price is coded. A failed check returns before
// anything is sent. The order of the calls on the data object is the order of the request's
// fields, so it must not change. The log's name table lists the same codes.
enum ReceiptCommand : std::uint8_t {
    kRefundItem = 0x08,
    kPrintComment = 0x0B,
    kToggleNonFiscal = 0x0C,
    kCancelReceipt = 0x0F,
    kCashIn = 0x10,
    kSaleItem = 0x12,
    kPayment = 0x14,
    kSetReceiptText = 0x17,
    kCashOut = 0x18,
    kPrintReceiptCopy = 0x1E,
    kDiscount = 0x23,
};

constexpr std::size_t kNameLimitLevel0 = 25;
constexpr std::size_t kNameLimitLevel1 = 50;
constexpr std::size_t kPaymentCommentLimit = 14;
constexpr std::size_t kCommentLimit = 27;
constexpr std::size_t kDiscountCommentLimit = 25;
constexpr std::size_t kReceiptTextLimit = 36;
constexpr std::uint8_t kMaxDecimals = 7;
// Marks a negative price in SaleItem and a pay-all sum in Payment.
constexpr std::uint32_t kBit31 = 0x80000000u;

} // namespace

// drOk is zero, so callers test the result in an if and return anything else at once. A closed
// line is reported before a low level.
TavroDriverResult TTavroDriver::CheckCommon(bool needsLevel1) const
{
    if (!line_) return drPortNotOpen;
    if (needsLevel1 && !HasLevel(1)) return drLevelTooLow;
    return drOk;
}

TavroDriverResult TTavroDriver::SendItem(std::uint8_t command, std::uint32_t quantity,
                                         std::uint8_t decimals, bool hideQuantity,
                                         std::uint32_t priceBits, std::uint8_t taxByte,
                                         const char* name, std::uint32_t article)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    if (!name) return drBadParameter;
    const bool wide = HasLevel(1);
    // A name over the limit is shortened, not refused: 50 from level 1 on, 25 below it.
    const std::size_t nameLength = CutLength(name, wide ? kNameLimitLevel1 : kNameLimitLevel0);
    // Checked even when hideQuantity is set, although 0xFF then takes the place of decimals in the
    // request.
    if (decimals > kMaxDecimals) return drBadParameter;
    // The count's field is 24 bits, the article's 16 below level 1.
    if (quantity > static_cast<std::uint32_t>(Tavro::Ranges::kItemCount.max)) return drBadParameter;
    if (!wide && !Tavro::Ranges::kArticleLevel0.Holds(article)) return drBadParameter;

    TavroCommandData data;
    data.Low3(quantity);
    data.Byte(hideQuantity ? 0xFF : decimals);
    data.Dword(priceBits);
    data.Byte(taxByte);
    if (!data.Text(name, nameLength)) return drBadParameter;
    // The width of the last field follows the level. Below level 1 the cast loses nothing because
    // larger articles were refused above; without that check 65537 would go out as 1.
    if (wide)
        data.Dword(article);
    else
        data.Word(static_cast<std::uint16_t>(article));
    return SendCommand(command, data.Bytes(), data.Length());
}

TavroDriverResult TTavroDriver::SaleItem(std::uint32_t quantity, std::uint8_t decimals,
                                         bool hideQuantity, std::int32_t price,
                                         std::uint8_t taxByte, const char* name,
                                         std::uint32_t article)
{
    // The register reads a sale price as sign and magnitude, which has no
    // form for the most negative value: it would go out as "minus zero".
    if (!Tavro::Ranges::kItemPrice.Holds(price)) return drBadParameter;
    std::uint32_t bits = static_cast<std::uint32_t>(price);
    // Negating as unsigned gives the magnitude without signed overflow, and bit 31 then carries
    // the sign: -250 is 0xFFFFFF06, its magnitude 0xFA, and 0x800000FA goes out.
    if (price < 0) bits = (0u - bits) | kBit31;
    return SendItem(kSaleItem, quantity, decimals, hideQuantity, bits, taxByte, name, article);
}

// Passes the price on as its plain two's complement bits, unlike SaleItem: -250 goes out as
// 0xFFFFFF06.
TavroDriverResult TTavroDriver::RefundItem(std::uint32_t quantity, std::uint8_t decimals,
                                           bool hideQuantity, std::int32_t price,
                                           std::uint8_t taxByte, const char* name,
                                           std::uint32_t article)
{
    return SendItem(kRefundItem, quantity, decimals, hideQuantity,
                    static_cast<std::uint32_t>(price), taxByte, name, article);
}

TavroDriverResult TTavroDriver::Payment(std::uint8_t kind, std::uint32_t sum, bool payAll,
                                        const char* comment)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    if (!comment) return drBadParameter;
    const std::size_t length = TavroText::BoundedLength(comment, kPaymentCommentLimit);
    // A long comment gives drBadParameter here, while Discount and SetReceiptText answer
    // drTextTooLong.
    if (length > kPaymentCommentLimit) return drBadParameter;

    TavroCommandData data;
    // Only the low two bits of kind are sent, and bit 7 tells that a comment follows: kind 2 gives
    // 0x82 with a comment and 0x02 with an empty one.
    data.Byte(static_cast<std::uint8_t>((kind & 0x03) | (length > 0 ? 0x80 : 0)));
    // The sum stays in the low bits beside the pay-all mark: 1500 goes out as 0x800005DC.
    data.Dword(payAll ? (sum | kBit31) : sum);
    if (!data.Text(comment, length)) return drBadParameter;
    return SendCommand(kPayment, data.Bytes(), data.Length());
}

TavroDriverResult TTavroDriver::PrintComment(const char* text, bool refundReceipt)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    if (!text) return drBadParameter;
    TavroCommandData data;
    // Text over 27 characters is cut to fit and still printed.
    if (!data.Text(text, CutLength(text, kCommentLimit), refundReceipt ? 0x80 : 0))
        return drBadParameter;
    return SendCommand(kPrintComment, data.Bytes(), data.Length());
}

// The one command here that asks CheckCommon for level 1. Unlike in Payment, kind goes out
// unmasked.
TavroDriverResult TTavroDriver::Discount(std::uint8_t kind, std::uint32_t value,
                                         const char* comment)
{
    if (TavroDriverResult r = CheckCommon(true)) return r;
    if (!comment) return drBadParameter;
    // The request has room for 25 characters; a longer comment is refused
    // rather than printed cut.
    const std::size_t length = TavroText::BoundedLength(comment, kDiscountCommentLimit);
    if (length > kDiscountCommentLimit) return drTextTooLong;

    TavroCommandData data;
    data.Byte(kind);
    data.Dword(value);
    if (!data.Text(comment, length)) return drBadParameter;
    return SendCommand(kDiscount, data.Bytes(), data.Length());
}

TavroDriverResult TTavroDriver::CashIn(std::int32_t sum)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    TavroCommandData data;
    // The cast keeps the bit pattern, so a negative sum goes out in two's complement: -1 as
    // 0xFFFFFFFF.
    data.Dword(static_cast<std::uint32_t>(sum));
    return SendCommand(kCashIn, data.Bytes(), data.Length());
}

TavroDriverResult TTavroDriver::CashOut(std::int32_t sum)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    TavroCommandData data;
    data.Dword(static_cast<std::uint32_t>(sum));
    return SendCommand(kCashOut, data.Bytes(), data.Length());
}

TavroDriverResult TTavroDriver::SetReceiptText(bool header, const char* text)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    if (!text) return drBadParameter;
    // An empty text passes this check and is sent; only null and texts over 36 characters are
    // refused up to here.
    const std::size_t length = TavroText::BoundedLength(text, kReceiptTextLimit);
    if (length > kReceiptTextLimit) return drTextTooLong;

    TavroCommandData data;
    data.Byte(header ? 0 : 1);
    if (!data.Text(text, length)) return drBadParameter;
    return SendCommand(kSetReceiptText, data.Bytes(), data.Length());
}

TavroDriverResult TTavroDriver::CancelReceipt()
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    return SendCommand(kCancelReceipt, nullptr, 0);
}

TavroDriverResult TTavroDriver::ToggleNonFiscal()
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    return SendCommand(kToggleNonFiscal, nullptr, 0);
}

TavroDriverResult TTavroDriver::PrintReceiptCopy()
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    return SendCommand(kPrintReceiptCopy, nullptr, 0);
}

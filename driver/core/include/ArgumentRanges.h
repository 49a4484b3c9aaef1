#pragma once
// The values the register can be sent unaltered, one rule per argument. A
// number outside its range would reach the register cut to its field,
// wrapped or with its sign turned, and print something nobody asked for. The
// register's own fields are the driver's knowledge: it refuses what does not
// fit them with drBadParameter; the fiscal printer object and its companions
// refuse the same values with eTavroBadParam before they reach it, and
// tavro-cli and the hub check their requests against the same rules, so a
// receipt is taken or refused alike whichever face it comes through. Pure:
// no port, no code pages. The interface's own rules live with the objects:
// the date and time texts in DateTimeTexts.h, the companions' tax slots and
// types in CompanionValues.h.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Tavro {

struct ArgumentRange {
    std::int64_t min;
    std::int64_t max;

    constexpr bool Holds(std::int64_t value) const noexcept { return value >= min && value <= max; }
};

namespace Ranges {

// Item quantity: the register takes 24 bits, whole units or thousandths.
// A line of no units is not a sale.
inline constexpr ArgumentRange kItemCount{1, 0xFFFFFF};
// Tax group: sent as group + 128 in one byte; a larger one would wrap onto
// another group. Which groups the register has depends on its level
// (TaxGroupCount below); that part is the register's to refuse, through its
// error byte, and a face that must refuse a whole document before its first
// line is printed checks it against the level it reads from the register.
inline constexpr ArgumentRange kTaxGroup{0, 127};
// Item price: signed 32 bits sent as sign and magnitude, which has no form
// for the most negative value.
inline constexpr ArgumentRange kItemPrice{-0x7FFFFFFF, 0x7FFFFFFF};
// Article number: 4 bytes at protocol level 1 and above, 2 below.
inline constexpr ArgumentRange kArticle{0, 0x7FFFFFFF};
inline constexpr ArgumentRange kArticleLevel0{0, 0xFFFF};
// Sums of payments, discounts and cash movements: bit 31 of the field marks
// "pay all" or "discount", so only 31 bits carry money.
inline constexpr ArgumentRange kSum{0, 0x7FFFFFFF};
// Payment types as the object numbers them (card, credit, cheque, cash);
// the register takes two bits of the kind.
inline constexpr ArgumentRange kPaymentType{0, 3};
// Passwords of the report and tax table commands travel in a 16-bit field,
// and the register alone judges them (a wrong one is its error byte): its
// service centre may have given it a password that the password change
// cannot set, and such a register must not be locked out of its reports.
// Only a value beyond the field is refused, since its low 16 bits would be
// another password (-2^31 would arrive as password 0).
inline constexpr ArgumentRange kReportPassword{0, 0xFFFF};
inline constexpr ArgumentRange kProgrammingPassword{0, 0xFFFF};
// The password change and the cashier commands carry 8 bits of each
// password (two hexadecimal digits): more would be cut to another password.
inline constexpr ArgumentRange kShortPassword{0, 0xFF};
// Cashier number: the owner byte of the cashier and password commands.
inline constexpr ArgumentRange kCashierNumber{0, 0xFF};
// Z-report numbers of the periodic report: 16 bits each.
inline constexpr ArgumentRange kReportNumber{0, 0xFFFF};
// Number of tax rates sent to the register.
inline constexpr ArgumentRange kTaxRateCount{1, 6};
// The register keeps two year digits and counts them from 2000.
inline constexpr ArgumentRange kYear{2000, 2099};
// A tax rate: the register's unsigned 16-bit rate value (2 decimal places,
// 2000 is 20.00 percent).
inline constexpr ArgumentRange kTaxRate{0, 0xFFFF};

} // namespace Ranges

// Text limits, in characters, counted before the conversion to the
// register's code page. Some texts the register cuts and some it refuses;
// every face keeps that difference, so a text is never refused through one
// face and printed through another.
namespace Texts {

// Characters of a UTF-8 text, as the faces count them against these limits.
constexpr std::size_t CharacterCount(std::string_view utf8) noexcept
{
    std::size_t count = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// Item and discount names: cut to 25 characters below protocol level 1 and
// to 50 from it.
inline constexpr std::size_t kItemNameLevel0 = 25;
inline constexpr std::size_t kItemName = 50;
constexpr std::size_t ItemNameLimit(std::uint32_t protocolLevel) noexcept
{
    return protocolLevel >= 1 ? kItemName : kItemNameLevel0;
}
// A comment line of the receipt: cut to 27.
inline constexpr std::size_t kComment = 27;
// The comment of a payment: a longer one is refused (drBadParameter), as the
// register's payment request has room for no more.
inline constexpr std::size_t kPaymentComment = 14;
// The comment of a discount or surcharge (level 1): the request has room
// for 25; a longer one is refused with drTextTooLong.
inline constexpr std::size_t kDiscountComment = 25;
// Header and footer texts: a longer one is refused (drTextTooLong).
inline constexpr std::size_t kReceiptText = 36;
// Cashier names: cut to 15.
inline constexpr std::size_t kCashierName = 15;
// The customer display: cut to 20.
inline constexpr std::size_t kDisplayText = 20;

} // namespace Texts

// The tax groups the register keeps: six below protocol level 1, five from
// it (the level-1 tax table command carries one rate fewer).
constexpr long TaxGroupCount(std::uint32_t protocolLevel) noexcept
{
    return protocolLevel >= 1 ? 5 : 6;
}

// Lines of one receipt: item lines, discount lines and comment lines each
// take one; payments take none. The register's own limit is not part of
// its protocol: it refuses the line after its last with error byte 31
// (eTavroRecLineLimit). 100 is the limit of the register our simulator
// models, and the hub's cap on a receipt document: a document the register
// would cut off in the middle is refused whole before its first line. A
// register with a smaller limit still refuses through its error byte.
inline constexpr std::size_t kReceiptLines = 100;

} // namespace Tavro

#pragma once
// The values the register can be sent unaltered, one rule per argument. A
// number outside its range would reach the register cut to its field,
// wrapped or with its sign turned, and print something nobody asked for. The
// register's own fields are the driver's knowledge: it refuses what does not
// fit them with drBadParameter; the fiscal printer object and its companions
// refuse the same values with eTavroBadParam before they reach it, and
// tavro-cli checks its command line against the same rules. Pure: no port,
// no code pages. The interface's own rules live with the objects: the date
// and time texts in DateTimeTexts.h, the companions' tax slots and types in
// CompanionValues.h.

#include <cstdint>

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
// Tax group: sent as group + 128 in one byte.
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

} // namespace Tavro

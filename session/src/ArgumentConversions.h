#pragma once
// Conversions between the session's arguments and what the register is sent
// or answers. Pure functions: no port, no code pages.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Tavro {

// The tax byte of an item line: tax group + 128, modulo 256.
constexpr std::uint8_t TaxByteOf(long taxNum) noexcept
{
    return static_cast<std::uint8_t>(static_cast<unsigned long>(taxNum) + 128u);
}

struct ItemQuantity {
    std::uint32_t quantity; // the driver sends the low 24 bits
    std::uint8_t decimals;  // 3 for thousandths, 0 for whole units
    bool hideQuantity;
};

// How an item line shows its quantity: a line of exactly one whole unit
// hides it unless printSingleQuantity asks for it.
ItemQuantity ItemQuantityOf(bool fractional, long count, bool printSingleQuantity) noexcept;

// The price of a discount line: the sum negated, without overflow for the
// most negative sum.
constexpr std::int32_t DiscountLinePrice(long sum) noexcept
{
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(sum));
}

struct DiscountRequest {
    std::uint8_t kind;
    std::uint32_t value;
};

// The register's kind and value for a TavroDiscountType; false for a type
// outside 0..7 (negative types included).
bool DiscountRequestOf(long type, long value, DiscountRequest& request) noexcept;

struct PaymentAmount {
    std::uint32_t sum; // bit 31 cleared
    bool payAll;       // a sum of 0 pays the rest
};

constexpr PaymentAmount PaymentAmountOf(long sum) noexcept
{
    return {static_cast<std::uint32_t>(sum) & 0x7FFFFFFFu, sum == 0};
}

// Date texts cross the interface with a four-digit year in the fifth to
// eighth characters; the register keeps two. Removes the fifth and sixth
// characters when present.
std::string WithoutCentury(const std::string& date);

// The six digits the register is sent for a date or time: the first six
// characters, any that is not a digit or is missing counting as 0.
std::string SixDigits(const std::string& text);

// The register's date digits (day, month, year of the century) as the
// interface shows them: "20" before the fifth digit.
std::string DateTextOfRegisterDigits(const std::string& digits);

// The Z-report counter as stored (16 bits, little-endian) is one ahead of
// the number of the last report.
std::string ZReportNumberText(std::uint8_t low, std::uint8_t high);

// Receipt counters are four packed-BCD digits, little-endian. A nibble above
// 9 is weighted as read.
std::string BcdCounterText(std::uint8_t low, std::uint8_t high);

// The cash sum: the first four of the answer's bytes, signed little-endian.
std::int32_t CashSumOf(const std::array<std::uint8_t, 8>& answer) noexcept;

} // namespace Tavro

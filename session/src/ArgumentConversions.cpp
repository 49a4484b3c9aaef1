/*
 * Converts session arguments to the values sent to the register, and answered bytes to numbers and
 * text. Each function works from its arguments alone, without shared state or call order.
 * Malformed text is shortened or filled with zeros rather than refused; an unknown discount type
 * is the one input reported as a failure.
 */
#include "ArgumentConversions.h"

#include "TavroError.h"

namespace Tavro {

ItemQuantity ItemQuantityOf(bool fractional, long count, bool printSingleQuantity) noexcept
{
    // A fractional count of 1 means 0.001, so it is printed even though count equals 1.
    const bool printed = fractional || count != 1 || printSingleQuantity;
    return {static_cast<std::uint32_t>(count), static_cast<std::uint8_t>(fractional ? 3 : 0),
            !printed};
}

bool DiscountRequestOf(long type, long value, DiscountRequest& request) noexcept
{
    // The enumeration numbers item discounts first, relative before
    // absolute; the register numbers relative item, absolute item, relative
    // receipt, absolute receipt. Bit 31 of the value marks a discount.
    struct Row {
        std::uint8_t kind;
        bool discount;
    };
    static const Row kRows[] = {
        {0, true},  // dtTavroRelItemDisc
        {0, false}, // dtTavroRelItemAdd
        {1, true},  // dtTavroAbsItemDisc
        {1, false}, // dtTavroAbsItemAdd
        {3, true},  // dtTavroAbsRecDisc
        {3, false}, // dtTavroAbsRecAdd
        {2, true},  // dtTavroRelRecDisc
        {2, false}, // dtTavroRelRecAdd
    };
    // A negative type wraps to a huge index, so one comparison rejects both ends and leaves
    // request untouched.
    const unsigned long index = static_cast<unsigned long>(type);
    if (index >= sizeof kRows / sizeof kRows[0]) return false;
    request.kind = kRows[index].kind;
    request.value = static_cast<std::uint32_t>(value);
    // Type 2 with value 500 gives kind 1 and 0x800001F4.
    if (kRows[index].discount) request.value |= 0x80000000u;
    return true;
}

std::string WithoutCentury(const std::string& date)
{
    std::string result = date;
    // "01022024" becomes "010224"; a fifth character standing alone is removed too.
    if (result.size() > 4) result.erase(4, 2);
    return result;
}

std::string SixDigits(const std::string& text)
{
    std::string digits(6, '0');
    for (std::size_t i = 0; i < digits.size() && i < text.size(); ++i)
        if (text[i] >= '0' && text[i] <= '9') digits[i] = text[i];
    return digits;
}

std::string DateTextOfRegisterDigits(const std::string& digits)
{
    std::string text = digits;
    // The position is capped because insert throws past the end: "010224" becomes "01022024", "01"
    // becomes "0120".
    text.insert(text.size() < 4 ? text.size() : 4, "20");
    return text;
}

std::string ZReportNumberText(std::uint8_t low, std::uint8_t high)
{
    const unsigned stored = static_cast<unsigned>(low) | static_cast<unsigned>(high) << 8;
    // Adding 0xFFFF subtracts one modulo 65536: 5 gives "4", 0 gives "65535".
    return std::to_string((stored + 0xFFFFu) & 0xFFFFu);
}

std::string BcdCounterText(std::uint8_t low, std::uint8_t high)
{
    // Low 0x34 with high 0x12 gives 1234.
    const unsigned value =
        (high >> 4) * 1000u + (high & 0x0F) * 100u + (low >> 4) * 10u + (low & 0x0F);
    return std::to_string(value);
}

std::int32_t CashSumOf(const std::array<std::uint8_t, 8>& answer) noexcept
{
    const std::uint32_t bits =
        static_cast<std::uint32_t>(answer[0]) | static_cast<std::uint32_t>(answer[1]) << 8 |
        static_cast<std::uint32_t>(answer[2]) << 16 | static_cast<std::uint32_t>(answer[3]) << 24;
    return static_cast<std::int32_t>(bits);
}

} // namespace Tavro

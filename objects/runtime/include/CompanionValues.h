#pragma once
// The byte containers that cross IFiscalPrinterIO between the fiscal
// printer object and its companions: BSTRs allocated by byte length and
// read as raw little-endian numbers, not as text. Both sides read and write
// them only through these functions, so a value shorter than its layout is
// never read past its end.

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstdint>

#include "UniqueBstr.h"

namespace CompanionValues {

// Every companion keeps six tax groups, whatever the register's count.
constexpr unsigned kTaxGroups = 6;

// A tax group as the companions number their slots: 0 to 5, group 0 first.
constexpr bool IsTaxSlot(long number) noexcept
{
    return number >= 0 && number < static_cast<long>(kTaxGroups);
}
// Six 32-bit rates.
constexpr UINT kTaxRatesBytes = 4 * kTaxGroups;
// Six 32-bit sales amounts, then six 32-bit refund amounts.
constexpr UINT kDayRegistersBytes = 8 * kTaxGroups;

inline std::int32_t Int32At(const std::uint8_t* bytes)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline void PutInt32(std::uint8_t* bytes, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

inline const std::uint8_t* BytesOf(BSTR value)
{
    return reinterpret_cast<const std::uint8_t*>(value);
}

// `count` 32-bit numbers as a new container of 4 * count bytes.
inline UniqueBstr Int32Value(const std::int32_t* values, unsigned count)
{
    std::uint8_t bytes[4 * 2 * kTaxGroups] = {};
    for (unsigned i = 0; i < count && i < 2 * kTaxGroups; ++i) PutInt32(bytes + 4 * i, values[i]);
    return UniqueBstr::FromBytes(bytes, 4 * count);
}

// The first `count` 32-bit numbers of `value`; false, writing nothing, when
// the value is shorter than that.
inline bool ReadInt32Value(BSTR value, std::int32_t* values, unsigned count)
{
    if (!value || ::SysStringByteLen(value) < 4 * count) return false;
    for (unsigned i = 0; i < count; ++i) values[i] = Int32At(BytesOf(value) + 4 * i);
    return true;
}

// The low 16 bits of each rate as a new container of 2 * count bytes.
inline UniqueBstr RateTable(const std::int32_t* rates, unsigned count)
{
    std::uint8_t bytes[2 * kTaxGroups] = {};
    for (unsigned i = 0; i < count && i < kTaxGroups; ++i) {
        const auto bits = static_cast<std::uint32_t>(rates[i]);
        bytes[2 * i] = static_cast<std::uint8_t>(bits);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
    return UniqueBstr::FromBytes(bytes, 2 * (count < kTaxGroups ? count : kTaxGroups));
}

// The first 2 * count bytes of a rate table into `bytes` (which holds at
// least that many); bytes the value does not have are 0.
inline void CopyRateTable(BSTR value, unsigned count, std::uint8_t* bytes)
{
    const UINT available = value ? ::SysStringByteLen(value) : 0;
    for (UINT i = 0; i < 2 * count; ++i) bytes[i] = i < available ? BytesOf(value)[i] : 0;
}

} // namespace CompanionValues

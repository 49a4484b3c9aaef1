// The register memory the driver's objects read (area 0x10): counters, the
// tax table and the day registers, laid out from the live state.
#pragma once

#include "bytes.h"
#include "state.h"

namespace tavro_sim {

constexpr std::uint16_t kAddrZNumber = 0x0037;   // 2 bytes: number of the next Z report
constexpr std::uint16_t kAddrTaxRates = 0x0150;  // 6 x 2 bytes
constexpr std::uint16_t kAddrLastSales = 0x301B; // 2 bytes, packed BCD, low digits first
constexpr std::uint16_t kAddrDaySales = 0x301D;  // 6 x (4-byte amount, 1 byte)
constexpr std::uint16_t kAddrLastRefund = 0x30AB;
constexpr std::uint16_t kAddrDayRefunds = 0x30AD;

bool MemoryAreaExists(std::uint8_t area); // 0x10-0x18, 0xC0-0xC4

// count bytes from address of area; locations nothing lives at read as 0.
Bytes ReadRegisterMemory(const RegisterState& s, std::uint8_t area, std::uint16_t address,
                         int count);

} // namespace tavro_sim

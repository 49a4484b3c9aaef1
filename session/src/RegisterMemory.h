#pragma once
// Where the register keeps what the session reads from its memory: one
// table, so that a counter read and the evidence read of the same counter
// can never ask at two addresses.

#include <cstdint>

#include "RegisterSession.h"

namespace Tavro {
namespace RegisterMemory {

// Every location below is in this memory area.
constexpr std::uint8_t kArea = 0x10;

// Counters of two bytes: the Z reports (binary, one ahead of the number of
// the last report) and the last sales and refund receipts (packed BCD).
constexpr std::uint8_t kCounterBytes = 2;
constexpr std::uint16_t kZReportCounter = 0x0037;
constexpr std::uint16_t kLastReceiptCounter = 0x301B;
constexpr std::uint16_t kLastPayMoneyReceiptCounter = 0x30AB;

// Six unsigned 16-bit tax rates.
constexpr std::uint16_t kTaxRates = 0x0150;
constexpr std::uint8_t kTaxRatesBytes = 2 * kSessionTaxGroups;

// Six records of five bytes per tax group: a 32-bit amount and a byte the
// session does not use.
constexpr std::uint16_t kDaySales = 0x301D;
constexpr std::uint16_t kDayRefunds = 0x30AD;
constexpr std::uint8_t kDayRecordBytes = 5;
constexpr std::uint8_t kDayRecordsBytes = kDayRecordBytes * kSessionTaxGroups;

} // namespace RegisterMemory
} // namespace Tavro

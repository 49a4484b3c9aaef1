/*
 * Builds the readable register memory afresh from the live state on each call, so there is no
 * stored copy to keep in step. Regions lays out the counters, tax rates and day records at their
 * addresses, and ReadRegisterMemory copies whatever overlaps the requested window.
 */
#include "memory_map.h"

namespace tavro_sim {

namespace {

struct Region {
    std::uint16_t address;
    Bytes bytes;
};

// Keeps the last four decimal digits, low pair first: 12345 becomes 2345, then 45 and 23 in BCD.
Bytes BcdCounter(int number)
{
    int n = number % 10000;
    return {static_cast<std::uint8_t>(ToBcd(n % 100)), static_cast<std::uint8_t>(ToBcd(n / 100))};
}

Bytes DayRecords(const Amounts& amounts, int receipts)
{
    Bytes b;
    for (int g = 0; g < kGroups; ++g) {
        PutLe32(b, static_cast<std::uint32_t>(amounts[g]));
        // The fifth byte of each record is the register's own bookkeeping
        // (here the day's receipt count); readers must not take it as money.
        b.push_back(static_cast<std::uint8_t>(receipts));
    }
    return b;
}

std::vector<Region> Regions(const RegisterState& s)
{
    std::vector<Region> r;
    Bytes z;
    PutLe16(z, static_cast<std::uint32_t>(s.nextZNumber));
    r.push_back({kAddrZNumber, z});
    Bytes rates;
    for (auto rate : s.rates) PutLe16(rates, rate);
    r.push_back({kAddrTaxRates, rates});
    r.push_back({kAddrLastSales, BcdCounter(s.lastSalesNumber)});
    r.push_back({kAddrDaySales, DayRecords(s.day.sales, s.day.salesReceipts)});
    r.push_back({kAddrLastRefund, BcdCounter(s.lastRefundNumber)});
    r.push_back({kAddrDayRefunds, DayRecords(s.day.refunds, s.day.refundReceipts)});
    return r;
}

} // namespace

bool MemoryAreaExists(std::uint8_t area)
{
    return (area >= 0x10 && area <= 0x18) || (area >= 0xC0 && area <= 0xC4);
}

Bytes ReadRegisterMemory(const RegisterState& s, std::uint8_t area, std::uint16_t address,
                         int count)
{
    Bytes out(static_cast<std::size_t>(count), 0);
    if (area != 0x10) return out;
    for (const Region& region : Regions(s)) {
        for (std::size_t i = 0; i < region.bytes.size(); ++i) {
            // The offset is signed because a region may start before the window. Reading 3 bytes
            // from 0x301C drops the first sales counter byte (offset -1), puts the second at 0 and
            // the day sales from 1.
            long offset = static_cast<long>(region.address) + static_cast<long>(i) - address;
            if (offset >= 0 && offset < count)
                out[static_cast<std::size_t>(offset)] = region.bytes[i];
        }
    }
    return out;
}

} // namespace tavro_sim

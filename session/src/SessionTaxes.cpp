// The tax table and the day's registers: what the companion objects read and
// change through the fiscal printer, as plain values.

#include "RegisterSession.h"

#include <memory>

#include "ArgumentRanges.h"
#include "RegisterMemory.h"
#include "SessionGuard.h"

namespace Tavro {

namespace {

constexpr std::uint8_t kRateDecimals = 2;

std::int32_t Int32At(const std::uint8_t* bytes)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

} // namespace

bool RegisterSession::ReadRegisterMemory(std::uint16_t address, std::uint8_t count,
                                         std::uint8_t* bytes)
{
    std::vector<std::uint8_t> answer;
    const TavroDriverResult result =
        driver.ReadMemory(address, RegisterMemory::kArea, count, answer);
    // Status bits do not make the data less true.
    if (!ApplyDriverResult(result, true, false)) return false;
    if (answer.size() < count) {
        lastError = eTavroProtocol;
        return false;
    }
    for (std::uint8_t i = 0; i < count; ++i) bytes[i] = answer[i];
    return true;
}

SessionResult RegisterSession::SetTaxRates(long programmingPassword, const std::string& rates,
                                           long taxType, long taxCount)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return SessionOutcome::failed;
        // The whole count is judged, not only the byte that is sent, so that
        // 262 is refused rather than taken for 6; the same for the password,
        // of which the register takes 16 bits.
        if (taxCount < 1 || taxCount > static_cast<long>(kSessionTaxGroups) ||
            !Ranges::kProgrammingPassword.Holds(programmingPassword)) {
            lastError = eTavroBadParam;
            return SessionOutcome::failed;
        }
        std::uint8_t table[2 * kSessionTaxGroups] = {};
        for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(taxCount); ++i)
            table[i] = i < rates.size() ? static_cast<std::uint8_t>(rates[i]) : 0;
        const bool taxIncluded = taxType == ttTavroNDS;
        return FinishExchange(driver.SetTaxRates(
            static_cast<std::uint16_t>(programmingPassword & 0xFFFF),
            static_cast<std::uint8_t>(taxCount & 0xFF), table, kRateDecimals, taxIncluded));
    });
}

SessionResult
RegisterSession::DayRegisters(std::array<std::int32_t, 2 * kSessionTaxGroups>& amounts)
{
    return Guarded([&] {
        if (!RequireOpened()) return SessionOutcome::failed;
        std::array<std::int32_t, 2 * kSessionTaxGroups> read = {};
        const std::uint16_t addresses[2] = {RegisterMemory::kDaySales, RegisterMemory::kDayRefunds};
        for (unsigned half = 0; half < 2; ++half) {
            std::uint8_t records[RegisterMemory::kDayRecordsBytes] = {};
            if (!ReadRegisterMemory(addresses[half], RegisterMemory::kDayRecordsBytes, records))
                return SessionOutcome::failed;
            for (unsigned group = 0; group < kSessionTaxGroups; ++group)
                read[half * kSessionTaxGroups + group] =
                    Int32At(records + RegisterMemory::kDayRecordBytes * group);
        }
        amounts = read;
        return Finish(true);
    });
}

SessionResult RegisterSession::TaxRates(std::array<std::int32_t, kSessionTaxGroups>& rates,
                                        bool& ratesRead, long& taxType)
{
    ratesRead = false;
    return Guarded([&] {
        if (!RequireOpened()) return SessionOutcome::failed;
        std::uint8_t table[RegisterMemory::kTaxRatesBytes] = {};
        if (!ReadRegisterMemory(RegisterMemory::kTaxRates, RegisterMemory::kTaxRatesBytes, table))
            return SessionOutcome::failed;
        for (unsigned group = 0; group < kSessionTaxGroups; ++group)
            rates[group] = static_cast<std::int32_t>(table[2 * group] | table[2 * group + 1] << 8);
        ratesRead = true;
        StatusRecord status;
        if (!ReadStatusRecord(true, status)) return SessionOutcome::failed;
        taxType = status.turnoverTax ? ttTavroTurnover : ttTavroNDS;
        return Finish(true);
    });
}

// Five tax groups from protocol level 1 on, six before: a question to the
// session's own state, no exchange with the register.
// The register's tax groups at its level (the rulebook's): a question to the
// session's own state, no exchange with the register.
SessionResult RegisterSession::TaxCount(long& count)
{
    return Guarded([&] {
        if (!RequireOpened()) return SessionOutcome::failed;
        count = TaxGroupCount(HasProtocolLevel(1) ? 1 : 0);
        return Finish(true);
    });
}

} // namespace Tavro

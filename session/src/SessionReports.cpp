// Reports printed by the register (the Z report, with its evidence, is
// beside the receipts in SessionReceipts.cpp).

#include "RegisterSession.h"

#include "ArgumentConversions.h"
#include "ArgumentRanges.h"
#include "DateTimeTexts.h"
#include "SessionGuard.h"

namespace Tavro {

SessionResult
RegisterSession::ReportWithPassword(TavroDriverResult (TTavroDriver::*report)(std::uint16_t),
                                    long password)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return SessionOutcome::failed;
        if (!RequireArgument(Ranges::kReportPassword.Holds(password)))
            return SessionOutcome::failed;
        return FinishExchange((driver.*report)(static_cast<std::uint16_t>(password)));
    });
}

SessionResult RegisterSession::PrintXReport(long password)
{
    return ReportWithPassword(&TTavroDriver::PrintXReport, password);
}

SessionResult RegisterSession::PrintArtZReport(long password)
{
    return ReportWithPassword(&TTavroDriver::PrintArtZReport, password);
}

SessionResult RegisterSession::PrintArtXReport(long password)
{
    return Guarded([&] {
        // Needs no closed receipt: it may be printed in the middle of one.
        if (!RequireOpened() || !RequireProtocolLevel(1)) return SessionOutcome::failed;
        if (!RequireArgument(Ranges::kReportPassword.Holds(password)))
            return SessionOutcome::failed;
        return FinishExchange(driver.PrintArtXReport(static_cast<std::uint16_t>(password)));
    });
}

SessionResult RegisterSession::PrintZReportByDate(const std::string& from, const std::string& to,
                                                  long password, bool shortReport)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return SessionOutcome::failed;
        // The register keeps two year digits: a date outside 2000..2099
        // would become another one, and a backward range reports nothing.
        if (!RequireArgument(IsDateText(from) && IsDateText(to) &&
                             DateTextKey(from) <= DateTextKey(to) &&
                             Ranges::kReportPassword.Holds(password)))
            return SessionOutcome::failed;
        const std::string first = SixDigits(WithoutCentury(from));
        const std::string last = SixDigits(WithoutCentury(to));
        const std::uint16_t pass = static_cast<std::uint16_t>(password);
        const TavroDriverResult result =
            shortReport ? driver.PrintShortDateReport(pass, first.c_str(), last.c_str())
                        : driver.PrintFullDateReport(pass, first.c_str(), last.c_str());
        return FinishExchange(result);
    });
}

SessionResult RegisterSession::PrintZReportByNum(long from, long to, long password)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return SessionOutcome::failed;
        if (!RequireArgument(Ranges::kReportNumber.Holds(from) && Ranges::kReportNumber.Holds(to) &&
                             from <= to && Ranges::kReportPassword.Holds(password)))
            return SessionOutcome::failed;
        return FinishExchange(driver.PrintNumberReport(static_cast<std::uint16_t>(password),
                                                       static_cast<std::uint16_t>(from),
                                                       static_cast<std::uint16_t>(to)));
    });
}

SessionResult RegisterSession::PrintVersion()
{
    return DriverCommand(&RegisterSession::RequireNoReceipt, &TTavroDriver::PrintVersion);
}

} // namespace Tavro

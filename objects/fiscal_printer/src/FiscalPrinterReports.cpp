// Reports printed by the register.

#include "FiscalPrinterImpl.h"

#include <memory>

#include "AnsiText.h"
#include "ArgumentConversions.h"
#include "ArgumentRanges.h"
#include "DateTimeTexts.h"

using namespace Tavro;

namespace {

constexpr std::uint8_t kCounterArea = 0x10;
constexpr std::uint16_t kZReportCounterAddress = 0x0037;
constexpr std::uint8_t kCounterBytes = 2;

} // namespace

HRESULT
TFiscalPrinterImpl::ReportWithPassword(TavroDriverResult (TTavroDriver::*report)(std::uint16_t),
                                       long RepPass)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return S_FALSE;
        if (!RequireArgument(Ranges::kReportPassword.Holds(RepPass))) return S_FALSE;
        return FinishExchange((driver.*report)(static_cast<std::uint16_t>(RepPass)));
    });
}

HRESULT TFiscalPrinterImpl::PrintXReport(long RepPass)
{
    return ReportWithPassword(&TTavroDriver::PrintXReport, RepPass);
}

TavroDriverResult TFiscalPrinterImpl::QuietZReportCounter(std::uint16_t& counter)
{
    std::vector<std::uint8_t> bytes;
    const TavroDriverResult result =
        driver.ReadMemory(kZReportCounterAddress, kCounterArea, kCounterBytes, bytes);
    // Status bits do not make the counter less true: the data of such an
    // answer counts too.
    if (!ApplyDriverResult(result, false, false)) return result;
    if (bytes.size() < kCounterBytes) return drIncompleteAnswer;
    counter = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    return drOk;
}

HRESULT TFiscalPrinterImpl::PrintZReport(long RepPass)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return S_FALSE;
        if (!RequireArgument(Ranges::kReportPassword.Holds(RepPass))) return S_FALSE;
        // A lost or damaged answer, status bits, or an error byte with status
        // bits may come with a closed day or with a refusal (paper out); the
        // Z-report counter tells which, against its value before.
        std::uint16_t before = 0;
        const bool knownBefore = QuietZReportCounter(before) == drOk;
        const TavroDriverResult result = driver.PrintZReport(static_cast<std::uint16_t>(RepPass));
        if (ApplyDriverResult(result, true, true)) return Finish(true);
        if (!MayHaveBeenCarriedOut(result) || !knownBefore) return S_FALSE;
        std::uint16_t after = 0;
        if (AskAgain([&] { return QuietZReportCounter(after); }) &&
            after == static_cast<std::uint16_t>(before + 1))
            return Finish(true);
        return S_FALSE; // lastError keeps the error of the report itself
    });
}

HRESULT TFiscalPrinterImpl::PrintArtZReport(long RepPass)
{
    return ReportWithPassword(&TTavroDriver::PrintArtZReport, RepPass);
}

HRESULT TFiscalPrinterImpl::PrintArtXReport(long RepPass)
{
    return Guarded([&] {
        // Needs no closed receipt: it may be printed in the middle of one.
        if (!RequireOpened() || !RequireProtocolLevel(1)) return S_FALSE;
        if (!RequireArgument(Ranges::kReportPassword.Holds(RepPass))) return S_FALSE;
        return FinishExchange(driver.PrintArtXReport(static_cast<std::uint16_t>(RepPass)));
    });
}

HRESULT TFiscalPrinterImpl::PrintZReportByDate(BSTR FromDate, BSTR ToDate, long RepPass,
                                               VARIANT_BOOL ShortReport)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return S_FALSE;
        const std::string fromText = AnsiOfBstr(FromDate);
        const std::string toText = AnsiOfBstr(ToDate);
        // The register keeps two year digits: a date outside 2000..2099
        // would become another one, and a backward range reports nothing.
        if (!RequireArgument(IsDateText(fromText) && IsDateText(toText) &&
                             DateTextKey(fromText) <= DateTextKey(toText) &&
                             Ranges::kReportPassword.Holds(RepPass)))
            return S_FALSE;
        const std::string from = SixDigits(WithoutCentury(fromText));
        const std::string to = SixDigits(WithoutCentury(toText));
        const std::uint16_t password = static_cast<std::uint16_t>(RepPass);
        // Unlike the other booleans, any nonzero value asks for the short form.
        const TavroDriverResult result =
            ShortReport != 0 ? driver.PrintShortDateReport(password, from.c_str(), to.c_str())
                             : driver.PrintFullDateReport(password, from.c_str(), to.c_str());
        return FinishExchange(result);
    });
}

HRESULT TFiscalPrinterImpl::PrintZReportByNum(long FromNum, long ToNum, long RepPass)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return S_FALSE;
        if (!RequireArgument(Ranges::kReportNumber.Holds(FromNum) &&
                             Ranges::kReportNumber.Holds(ToNum) && FromNum <= ToNum &&
                             Ranges::kReportPassword.Holds(RepPass)))
            return S_FALSE;
        return FinishExchange(driver.PrintNumberReport(static_cast<std::uint16_t>(RepPass),
                                                       static_cast<std::uint16_t>(FromNum),
                                                       static_cast<std::uint16_t>(ToNum)));
    });
}

HRESULT TFiscalPrinterImpl::PrintVersion()
{
    return DriverCommand(&TFiscalPrinterImpl::RequireNoReceipt, &TTavroDriver::PrintVersion);
}

// Reports printed by the register.

#include "FiscalPrinterImpl.h"

#include "AnsiText.h"
#include "ArgumentConversions.h"

using namespace Tavro;

HRESULT
TFiscalPrinterImpl::ReportWithPassword(TavroDriverResult (TTavroDriver::*report)(std::uint16_t),
                                       long RepPass)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return S_FALSE;
        return FinishExchange((driver.*report)(static_cast<std::uint16_t>(RepPass)));
    });
}

HRESULT TFiscalPrinterImpl::PrintXReport(long RepPass)
{
    return ReportWithPassword(&TTavroDriver::PrintXReport, RepPass);
}

HRESULT TFiscalPrinterImpl::PrintZReport(long RepPass)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return S_FALSE;
        if (ApplyDriverResult(driver.PrintZReport(static_cast<std::uint16_t>(RepPass)), true, true))
            return Finish(true);
        // The register closes the day even when it answers with an error
        // byte and status bits together.
        if (replyErrorWithStatus) return Finish(true);
        return S_FALSE;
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
        return FinishExchange(driver.PrintArtXReport(static_cast<std::uint16_t>(RepPass)));
    });
}

HRESULT TFiscalPrinterImpl::PrintZReportByDate(BSTR FromDate, BSTR ToDate, long RepPass,
                                               VARIANT_BOOL ShortReport)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return S_FALSE;
        const std::string from = SixDigits(WithoutCentury(AnsiOfBstr(FromDate)));
        const std::string to = SixDigits(WithoutCentury(AnsiOfBstr(ToDate)));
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
        return FinishExchange(driver.PrintNumberReport(static_cast<std::uint16_t>(RepPass),
                                                       static_cast<std::uint16_t>(FromNum),
                                                       static_cast<std::uint16_t>(ToNum)));
    });
}

HRESULT TFiscalPrinterImpl::PrintVersion()
{
    return DriverCommand(&TFiscalPrinterImpl::RequireNoReceipt, &TTavroDriver::PrintVersion);
}

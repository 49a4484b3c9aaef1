// Customer display, drawer, paper feed, receipt texts and the register's
// mode switches.

#include "RegisterSession.h"

#include "SessionGuard.h"
#include "TavroTextForms.h"

namespace Tavro {

// Needs only an open port, so the display can be written while a receipt is in progress.
SessionResult RegisterSession::DisplayLine(const std::string& text, bool headerLine,
                                           bool alignRight)
{
    return Guarded([&] {
        if (!RequireOpened()) return SessionOutcome::failed;
        const std::string line = DriverTextOfUtf8(text);
        return FinishExchange(driver.DisplayText(headerLine, line.c_str(), alignRight));
    });
}

SessionResult RegisterSession::OpenDrawer()
{
    return DriverCommand(&RegisterSession::RequireOpened, &TTavroDriver::OpenDrawer);
}

SessionResult RegisterSession::Feed()
{
    return DriverCommand(&RegisterSession::RequireOpened, &TTavroDriver::Feed);
}

// Common path of the head and bottom texts; the header flag picks which one the driver sets. An
// open receipt refuses the change with eTavroRecOpened.
SessionResult RegisterSession::ReceiptText(bool header, const std::string& text)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return SessionOutcome::failed;
        const std::string line = DriverTextOfUtf8(text);
        return FinishExchange(driver.SetReceiptText(header, line.c_str()));
    });
}

SessionResult RegisterSession::SetHeadText(const std::string& text)
{
    return ReceiptText(true, text);
}

SessionResult RegisterSession::SetBottomText(const std::string& text)
{
    return ReceiptText(false, text);
}

// Passing RequireNoReceipt as the check keeps the mode from being switched in the middle of a
// receipt.
SessionResult RegisterSession::ToggleNonFiscPrinting()
{
    return DriverCommand(&RegisterSession::RequireNoReceipt, &TTavroDriver::ToggleNonFiscal);
}

SessionResult RegisterSession::ToggleOnlineMode()
{
    return Guarded([&] {
        // The port check comes first: on a closed port the short-circuit keeps eTavroNotConnected
        // from being overwritten by the level check.
        if (!RequireOpened() || !RequireProtocolLevel(1)) return SessionOutcome::failed;
        return FinishExchange(driver.ToggleOnlineMode());
    });
}

// Uses HasProtocolLevel, which leaves lastError alone, where ToggleOnlineMode uses
// RequireProtocolLevel. Below level 1 the call therefore reports done without any exchange instead
// of failing with eTavroBadVersion.
SessionResult RegisterSession::ToggleRecSumDisplay()
{
    return Guarded([&] {
        if (!RequireOpened()) return SessionOutcome::failed;
        // Old firmware has no such switch; the call is harmless there.
        if (!HasProtocolLevel(1)) return Finish(true);
        return FinishExchange(driver.ToggleRecSumDisplay());
    });
}

// The value is written only on success, so after a refusal the caller's variable is unchanged. No
// exchange takes place, and the reply bytes in the result belong to an earlier answer.
SessionResult RegisterSession::PrintSingleQuantity(bool& value)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return SessionOutcome::failed;
        value = printSingleQuantity;
        return Finish(true);
    });
}

// Only the session's field changes; nothing is sent to the register. ItemLine reads the field for
// each line, so refusing the change while a receipt is open keeps all lines of one receipt under
// the same setting.
SessionResult RegisterSession::SetPrintSingleQuantity(bool value)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return SessionOutcome::failed;
        printSingleQuantity = value;
        return Finish(true);
    });
}

} // namespace Tavro

// Cashiers and passwords. The register checks the passwords; the object
// passes them on.

#include "FiscalPrinterImpl.h"

#include "AnsiText.h"
#include "ArgumentRanges.h"

using namespace Tavro;

namespace {

// These owner numbers travel in the cashier number argument of ChangeCashierPassword, so they must
// stay within Ranges::kCashierNumber or the change is refused.
constexpr std::uint8_t kProgrammingPasswordOwner = 8;
constexpr std::uint8_t kReportPasswordOwner = 9;

} // namespace

// A failed receipt or argument check returns S_FALSE before the driver is called. The ranges are
// tested on the full long values because the casts below would otherwise fold them: cashier 257
// would become 1.
HRESULT TFiscalPrinterImpl::RegisterCashier(long CashierNumber, long Pass, BSTR Name)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return S_FALSE;
        if (!RequireArgument(Ranges::kCashierNumber.Holds(CashierNumber) &&
                             Ranges::kShortPassword.Holds(Pass)))
            return S_FALSE;
        // The local string keeps the c_str() pointer valid during the driver call. A null or empty
        // Name arrives as "", the same request UnregisterCashier sends.
        const std::string name = AnsiOfBstr(Name);
        return FinishExchange(driver.SetCashier(static_cast<std::uint8_t>(CashierNumber),
                                                static_cast<std::uint16_t>(Pass), name.c_str()));
    });
}

HRESULT TFiscalPrinterImpl::UnregisterCashier(long CashierNumber, long Pass)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return S_FALSE;
        if (!RequireArgument(Ranges::kCashierNumber.Holds(CashierNumber) &&
                             Ranges::kShortPassword.Holds(Pass)))
            return S_FALSE;
        // The register removes a cashier whose name is set empty.
        return FinishExchange(driver.SetCashier(static_cast<std::uint8_t>(CashierNumber),
                                                static_cast<std::uint16_t>(Pass), ""));
    });
}

HRESULT TFiscalPrinterImpl::ChangeCashierPassword(long CashierNumber, long OldPass, long NewPass)
{
    return Guarded([&] {
        // Unlike registering and unregistering, a password change does not go through
        // RequireNoReceipt.
        if (!RequireOpened()) return S_FALSE;
        // The register takes 8 bits of each password: 0x100 would be 0.
        if (!RequireArgument(Ranges::kCashierNumber.Holds(CashierNumber) &&
                             Ranges::kShortPassword.Holds(OldPass) &&
                             Ranges::kShortPassword.Holds(NewPass)))
            return S_FALSE;
        // The driver takes the old password, the new one and then the number, whereas this method
        // takes the number first; swapped arguments could still compile, since all are integers.
        return FinishExchange(driver.ChangePassword(static_cast<std::uint16_t>(OldPass),
                                                    static_cast<std::uint16_t>(NewPass),
                                                    static_cast<std::uint8_t>(CashierNumber)));
    });
}

// The state and range checks all happen in ChangeCashierPassword, so this needs no Guarded block
// of its own.
HRESULT TFiscalPrinterImpl::ChangeProgPass(long OldPass, long NewPass)
{
    return ChangeCashierPassword(kProgrammingPasswordOwner, OldPass, NewPass);
}

HRESULT TFiscalPrinterImpl::ChangeRepPass(long OldPass, long NewPass)
{
    return ChangeCashierPassword(kReportPasswordOwner, OldPass, NewPass);
}

// Cashiers and passwords. The register checks the passwords; the session
// passes them on.

#include "RegisterSession.h"

#include "ArgumentRanges.h"
#include "SessionGuard.h"
#include "TavroTextForms.h"

namespace Tavro {

namespace {

// These two owners are passed as cashier numbers to ChangeCashierPassword, so they must stay
// inside Ranges::kCashierNumber or both password changes would be refused as bad arguments.
constexpr std::uint8_t kProgrammingPasswordOwner = 8;
constexpr std::uint8_t kReportPasswordOwner = 9;

} // namespace

// The ranges are checked on the long values, before the casts to 8 and 16 bits. Checked
// afterwards, a number such as 257 would already have become 1 and would name another cashier.
SessionResult RegisterSession::RegisterCashier(long number, long password, const std::string& name)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return SessionOutcome::failed;
        if (!RequireArgument(Ranges::kCashierNumber.Holds(number) &&
                             Ranges::kShortPassword.Holds(password)))
            return SessionOutcome::failed;
        // The named string keeps the buffer behind c_str() alive until the driver call returns.
        const std::string text = DriverTextOfUtf8(name);
        return FinishExchange(driver.SetCashier(
            static_cast<std::uint8_t>(number), static_cast<std::uint16_t>(password), text.c_str()));
    });
}

SessionResult RegisterSession::UnregisterCashier(long number, long password)
{
    return Guarded([&] {
        if (!RequireNoReceipt()) return SessionOutcome::failed;
        if (!RequireArgument(Ranges::kCashierNumber.Holds(number) &&
                             Ranges::kShortPassword.Holds(password)))
            return SessionOutcome::failed;
        // The register removes a cashier whose name is set empty.
        return FinishExchange(driver.SetCashier(static_cast<std::uint8_t>(number),
                                                static_cast<std::uint16_t>(password), ""));
    });
}

// Needs only an open port, so unlike registering a cashier it is not refused while a receipt is
// open. The driver takes the old password, the new one and then the number, a different order from
// this method's; the compiler would not notice the two passwords being swapped.
SessionResult RegisterSession::ChangeCashierPassword(long number, long oldPassword,
                                                     long newPassword)
{
    return Guarded([&] {
        if (!RequireOpened()) return SessionOutcome::failed;
        // The register takes 8 bits of each password: 0x100 would be 0.
        if (!RequireArgument(Ranges::kCashierNumber.Holds(number) &&
                             Ranges::kShortPassword.Holds(oldPassword) &&
                             Ranges::kShortPassword.Holds(newPassword)))
            return SessionOutcome::failed;
        return FinishExchange(driver.ChangePassword(static_cast<std::uint16_t>(oldPassword),
                                                    static_cast<std::uint16_t>(newPassword),
                                                    static_cast<std::uint8_t>(number)));
    });
}

// Has no guard or checks of its own: the port check, the range check and the failure's log line
// all come from ChangeCashierPassword.
SessionResult RegisterSession::ChangeProgPass(long oldPassword, long newPassword)
{
    return ChangeCashierPassword(kProgrammingPasswordOwner, oldPassword, newPassword);
}

SessionResult RegisterSession::ChangeRepPass(long oldPassword, long newPassword)
{
    return ChangeCashierPassword(kReportPasswordOwner, oldPassword, newPassword);
}

} // namespace Tavro

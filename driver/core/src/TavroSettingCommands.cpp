// Clock, reports, passwords, cashiers, tax rates, display, drawer and the
// level-1 settings.
#include "TavroCommandData.h"
#include "ArgumentRanges.h"
#include "TavroDriver.h"
#include "TavroText.h"

namespace {

// Each value reaches SendCommand as its first argument, either directly or through SendSixDigits,
// SendPassword and SendDateReport. The payload layout lives in the method that uses the value, so
// the two must change together.
enum SettingCommand : std::uint8_t {
    kSetDate = 0x02,
    kSetTime = 0x04,
    kChangePassword = 0x05,
    kSetCashier = 0x06,
    kPrintArtZReport = 0x07,
    kPrintXReport = 0x09,
    kPrintArtXReport = 0x0A,
    kPrintZReport = 0x0D,
    kFeed = 0x0E,
    kPrintShortDateReport = 0x11,
    kSetTaxRates = 0x19,
    kPrintFullDateReport = 0x1A,
    kDisplayText = 0x1B,
    kOpenDrawer = 0x1D,
    kPrintNumberReport = 0x1F,
    kPrintVersion = 0x20,
    kToggleOnlineMode = 0x24,
    kToggleRecSumDisplay = 0x25,
    kSetBaudRate = 0x26,
};

constexpr std::size_t kCashierNameLimit = 15;
// Width that DisplayText pads right-aligned text to, and the size its line buffer is built on.
constexpr std::size_t kDisplayWidth = 20;
constexpr std::uint8_t kMaxTaxRates = 6;
// Seven is the largest value that passes the three-bit mask 0x07 in SetTaxRates unchanged.
constexpr std::uint8_t kMaxTaxDecimals = 7;

// Line speeds the register can switch to, by their code.
struct BaudRateCode {
    std::uint32_t rate;
    std::uint8_t code;
};
// SetBaudRate refuses a speed that is not listed here before anything is sent.
constexpr BaudRateCode kBaudRateCodes[] = {
    {9600, 0},
    {19200, 1},
    {38400, 2},
};

} // namespace

// Common path of SetTime and SetDate. Only the form is checked: text longer than six characters
// passes as long as its first six are digits.
TavroDriverResult TTavroDriver::SendSixDigits(std::uint8_t command, const char* digits)
{
    // A nonzero result leaves the method at once, so drOk has to be zero for the command to go
    // out. The other commands here use the same pattern.
    if (TavroDriverResult r = CheckCommon(false)) return r;
    // Fewer than six digits would send whatever follows the text; refused.
    if (!TavroText::StartsWithSixDigits(digits)) return drBadParameter;
    TavroCommandData data;
    data.SixDigits(digits);
    return SendCommand(command, data.Bytes(), data.Length());
}

TavroDriverResult TTavroDriver::SetTime(const char* digits)
{
    return SendSixDigits(kSetTime, digits);
}

TavroDriverResult TTavroDriver::SetDate(const char* digits)
{
    return SendSixDigits(kSetDate, digits);
}

// Runs no check of its own, so callers must pass CheckCommon first. The password goes out whole as
// one 16-bit word, unlike the split halves in ChangePassword.
TavroDriverResult TTavroDriver::SendPassword(std::uint8_t command, std::uint16_t password)
{
    TavroCommandData data;
    data.Word(password);
    return SendCommand(command, data.Bytes(), data.Length());
}

TavroDriverResult TTavroDriver::PrintXReport(std::uint16_t reportPassword)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    return SendPassword(kPrintXReport, reportPassword);
}

TavroDriverResult TTavroDriver::PrintZReport(std::uint16_t reportPassword)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    return SendPassword(kPrintZReport, reportPassword);
}

TavroDriverResult TTavroDriver::PrintArtZReport(std::uint16_t reportPassword)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    return SendPassword(kPrintArtZReport, reportPassword);
}

TavroDriverResult TTavroDriver::PrintArtXReport(std::uint16_t reportPassword)
{
    // Passes true, as the two toggles and SetBaudRate do; the other reports pass false.
    if (TavroDriverResult r = CheckCommon(true)) return r;
    return SendPassword(kPrintArtXReport, reportPassword);
}

// Builds the payload of both date reports: password, first date, last date, in that order. Only
// the form of the dates is checked, not which one is earlier.
TavroDriverResult TTavroDriver::SendDateReport(std::uint8_t command, std::uint16_t reportPassword,
                                               const char* firstDate, const char* lastDate)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    // Both dates are tested before any payload is built, so one bad or null date means nothing is
    // sent.
    if (!TavroText::StartsWithSixDigits(firstDate) || !TavroText::StartsWithSixDigits(lastDate))
        return drBadParameter;
    TavroCommandData data;
    data.Word(reportPassword);
    data.SixDigits(firstDate);
    data.SixDigits(lastDate);
    return SendCommand(command, data.Bytes(), data.Length());
}

TavroDriverResult TTavroDriver::PrintShortDateReport(std::uint16_t reportPassword,
                                                     const char* firstDate, const char* lastDate)
{
    return SendDateReport(kPrintShortDateReport, reportPassword, firstDate, lastDate);
}

TavroDriverResult TTavroDriver::PrintFullDateReport(std::uint16_t reportPassword,
                                                    const char* firstDate, const char* lastDate)
{
    return SendDateReport(kPrintFullDateReport, reportPassword, firstDate, lastDate);
}

// The three values are sent as 16-bit words in the order password, first, last, with no range
// check here.
TavroDriverResult TTavroDriver::PrintNumberReport(std::uint16_t reportPassword,
                                                  std::uint16_t firstNumber,
                                                  std::uint16_t lastNumber)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    TavroCommandData data;
    data.Word(reportPassword);
    data.Word(firstNumber);
    data.Word(lastNumber);
    return SendCommand(kPrintNumberReport, data.Bytes(), data.Length());
}

// The payload is old password, owner, new password, with the low half of each password first: 37
// (0x25) becomes the bytes 5 and 2. The masks keep only eight bits, so without the range check 300
// (0x12C) would go out as 44.
TavroDriverResult TTavroDriver::ChangePassword(std::uint16_t oldPassword, std::uint16_t newPassword,
                                               std::uint8_t owner)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    // Each password travels as two 4-bit halves of one byte.
    if (!Tavro::Ranges::kShortPassword.Holds(oldPassword) ||
        !Tavro::Ranges::kShortPassword.Holds(newPassword))
        return drBadParameter;
    TavroCommandData data;
    data.Byte(oldPassword & 0x0F);
    data.Byte((oldPassword >> 4) & 0x0F);
    data.Byte(owner);
    data.Byte(newPassword & 0x0F);
    data.Byte((newPassword >> 4) & 0x0F);
    return SendCommand(kChangePassword, data.Bytes(), data.Length());
}

// The password halves come before the cashier number, and the name goes last because its length
// varies and no length byte is added here.
TavroDriverResult TTavroDriver::SetCashier(std::uint8_t number, std::uint16_t password,
                                           const char* name)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    if (!name || !Tavro::Ranges::kShortPassword.Holds(password)) return drBadParameter;
    TavroCommandData data;
    data.Byte(password & 0x0F);
    data.Byte((password >> 4) & 0x0F);
    data.Byte(number);
    // Text can refuse the name; the command is then dropped before anything is sent.
    if (!data.Text(name, CutLength(name, kCashierNameLimit))) return drBadParameter;
    return SendCommand(kSetCashier, data.Bytes(), data.Length());
}

// rates holds two bytes per rate, copied in the order given, so the caller must supply 2 *
// rateCount bytes. With four rates at level 1, three are sent and only the first six bytes are
// read.
TavroDriverResult TTavroDriver::SetTaxRates(std::uint16_t programmingPassword,
                                            std::uint8_t rateCount, const std::uint8_t* rates,
                                            std::uint8_t decimals, bool taxIncluded)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    if (rateCount == 0 || rateCount > kMaxTaxRates || decimals > kMaxTaxDecimals || !rates)
        return drBadParameter;
    // Level-1 registers take one rate fewer than the table holds.
    const std::uint8_t sent = HasLevel(1) ? static_cast<std::uint8_t>(rateCount - 1) : rateCount;

    TavroCommandData data;
    data.Word(programmingPassword);
    // The reduced count has to be sent, not rateCount, so that it matches the number of byte pairs
    // that follow.
    data.Byte(sent);
    for (std::uint8_t i = 0; i < sent; ++i) {
        data.Byte(rates[2 * i]);
        data.Byte(rates[2 * i + 1]);
    }
    // Bit 4 is inverted: it is set when tax is not included. Two decimals give 0x12 without
    // included tax and 0x02 with it.
    data.Byte(static_cast<std::uint8_t>((decimals & 0x07) | (taxIncluded ? 0 : 0x10)));
    return SendCommand(kSetTaxRates, data.Bytes(), data.Length());
}

// Sends a line selector, 0 for the header and 1 otherwise, followed by the text. Right alignment
// is done here with leading spaces: a text of 5 characters gets 15 spaces to fill the 20 columns.
TavroDriverResult TTavroDriver::DisplayText(bool header, const char* text, bool alignRight)
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    if (!text) return drBadParameter;
    const std::size_t length = CutLength(text, kDisplayWidth);
    // The extra byte is for the terminator. Both copies below rely on CutLength returning no more
    // than kDisplayWidth.
    char line[kDisplayWidth + 1];
    std::size_t lineLength = length;
    // Empty text skips the padding and stays empty instead of becoming 20 spaces; text of full
    // width has no room for any.
    if (alignRight && length >= 1 && length < kDisplayWidth) {
        const std::size_t pad = kDisplayWidth - length;
        std::memset(line, ' ', pad);
        std::memcpy(line + pad, text, length);
        lineLength = kDisplayWidth;
    } else {
        // Left-aligned text keeps its own length and gets no trailing spaces.
        std::memcpy(line, text, length);
    }
    line[lineLength] = '\0';

    TavroCommandData data;
    data.Byte(header ? 0 : 1);
    if (!data.Text(line, lineLength)) return drBadParameter;
    return SendCommand(kDisplayText, data.Bytes(), data.Length());
}

TavroDriverResult TTavroDriver::OpenDrawer()
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    // SendCommand accepts a null data pointer only together with length 0.
    return SendCommand(kOpenDrawer, nullptr, 0);
}

TavroDriverResult TTavroDriver::Feed()
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    return SendCommand(kFeed, nullptr, 0);
}

TavroDriverResult TTavroDriver::PrintVersion()
{
    if (TavroDriverResult r = CheckCommon(false)) return r;
    return SendCommand(kPrintVersion, nullptr, 0);
}

TavroDriverResult TTavroDriver::ToggleOnlineMode()
{
    if (TavroDriverResult r = CheckCommon(true)) return r;
    return SendCommand(kToggleOnlineMode, nullptr, 0);
}

TavroDriverResult TTavroDriver::ToggleRecSumDisplay()
{
    if (TavroDriverResult r = CheckCommon(true)) return r;
    return SendCommand(kToggleRecSumDisplay, nullptr, 0);
}

// Switches the register first and the port second. The order matters because the request and its
// answer both travel at the old speed.
TavroDriverResult TTavroDriver::SetBaudRate(std::uint32_t baudRate)
{
    if (TavroDriverResult r = CheckCommon(true)) return r;
    const BaudRateCode* match = nullptr;
    for (const BaudRateCode& entry : kBaudRateCodes)
        if (entry.rate == baudRate) match = &entry;
    if (!match) return drBadParameter;

    TavroCommandData data;
    data.Byte(match->code);
    const TavroDriverResult result = SendCommand(kSetBaudRate, data.Bytes(), data.Length());
    // After a failed exchange the port keeps its old speed, since the register has not confirmed
    // the change.
    if (result != drOk) return result;
    // The register already runs at the new speed: a port left at the old one
    // would make every further exchange fail, so the caller must know.
    return SetupPort(baudRate);
}

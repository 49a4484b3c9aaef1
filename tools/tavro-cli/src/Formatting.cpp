/*
 * Turns plain values into the text the tool prints, with no state beyond two constant tables.
 * Driver results are looked up by position and status bits by mask. StatusFlagNames serves both
 * the status report and the failure text of AnswerBytesText, so a bit reads the same in both
 * places.
 */
#include "Formatting.h"

#include <cstdio>

namespace TavroCli {

namespace {

// Driver results by value, in the driver's own order.
const char* const kDriverResultNames[] = {
    "drOk",               // 0
    "drPortAlreadyOpen",  // 1
    "drPortNotOpen",      // 2
    "drPortOpenFailed",   // 3
    "drPortCloseFailed",  // 4
    "drPortSetupFailed",  // 5
    "drWriteFailed",      // 6
    "drBadAnswerStart",   // 7
    "drNak",              // 8
    "drDeviceBusy",       // 9
    "drSequenceMismatch", // 10
    "drCommandMismatch",  // 11
    "drChecksumError",    // 12
    "drIncompleteAnswer", // 13
    "drNoAnswer",         // 14
    "drDeviceError",      // 15
    "drStatusFlags",      // 16
    "drOutputInUse",      // 17
    "drTextTooLong",      // 18
    "drBadParameter",     // 19
    "drLevelTooLow",      // 20
};

struct FlagName {
    std::uint8_t bit;
    const char* name;
};

// The register's status byte, bit by bit from the lowest, in the words a
// technician at the till reads.
const FlagName kStatusFlags[] = {
    {0x01, "not ready"},   {0x02, "out of paper"},     {0x04, "fiscal memory error"},
    {0x08, "clock error"}, {0x10, "display error"},    {0x20, "session too long"},
    {0x40, "low power"},   {0x80, "operation denied"},
};

std::string Hex2(unsigned value)
{
    // The mask keeps the result at two digits, so eight characters are ample.
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

const char* YesNo(bool value)
{
    return value ? "yes" : "no";
}

} // namespace

std::string DriverResultName(int result)
{
    // The count comes from the table itself, so the range check follows when a name is added. The
    // position is the result's value: a name put in the middle would shift the ones after it.
    const int count = static_cast<int>(sizeof kDriverResultNames / sizeof kDriverResultNames[0]);
    if (result >= 0 && result < count) return kDriverResultNames[result];
    return "result " + std::to_string(result);
}

std::string StatusFlagNames(std::uint8_t flags)
{
    std::string names;
    for (const FlagName& flag : kStatusFlags) {
        if (flags & flag.bit) {
            if (!names.empty()) names += ", ";
            names += flag.name;
        }
    }
    return names.empty() ? "none" : names;
}

std::string AnswerBytesText(std::uint8_t statusFlags, std::uint8_t errorCode)
{
    std::string text;
    // A zero byte adds nothing, and the comma appears only between two parts: error 17 with flags
    // 0x02 gives "error byte 17, status 0x02 (out of paper)".
    if (errorCode != 0) text = "error byte " + std::to_string(errorCode);
    if (statusFlags != 0) {
        if (!text.empty()) text += ", ";
        text += "status 0x" + Hex2(statusFlags) + " (" + StatusFlagNames(statusFlags) + ")";
    }
    return text;
}

std::vector<std::string> StatusReportLines(const StatusView& status)
{
    return {
        "serial number:          " + status.serialNumber,
        "fiscal number:          " + status.fiscalNumber,
        "firmware version:       " + status.firmwareVersion,
        "protocol level:         " + std::to_string(status.protocolLevel),
        "fiscal mode:            " + std::string(YesNo(status.fiscalMode)),
        "receipt open:           " + std::string(YesNo(status.receiptOpen)),
        "z report printed:       " + std::string(YesNo(status.zReportPrinted)),
        "drawer opened:          " + std::string(YesNo(status.drawerOpened)),
        "turnover tax:           " + std::string(YesNo(status.turnoverTax)),
        "receipt sum display:    " + std::string(YesNo(status.recSumDisplayEnabled)),
        "online mode:            " + std::string(YesNo(status.onlineModeEnabled)),
        "register flags:         " + StatusFlagNames(status.statusFlags),
    };
}

std::vector<std::string> HexDumpLines(std::uint32_t address, const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::string> lines;
    for (std::size_t row = 0; row < bytes.size(); row += 16) {
        char head[16];
        // The label shows the low 16 bits of the address, so a dump running past FFFF goes on at
        // 0000.
        std::snprintf(head, sizeof head, "%04X:", static_cast<unsigned>((address + row) & 0xFFFF));
        std::string hex = head, chars;
        for (std::size_t i = row; i < row + 16; ++i) {
            if (i < bytes.size()) {
                hex += ' ' + Hex2(bytes[i]);
                chars += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : '.';
            } else {
                // As wide as a space and two digits, so the text column of a short last row lines
                // up with the rows above.
                hex += "   ";
            }
        }
        lines.push_back(hex + "  |" + chars + "|");
    }
    return lines;
}

std::string MoneyText(std::int64_t amount)
{
    const bool negative = amount < 0;
    // Negating in unsigned arithmetic also holds for the smallest int64, whose positive value does
    // not fit the signed type. The sign is printed apart because the whole part may be zero: -5
    // gives magnitude 5, then "-", 0 and 05, so "-0.05".
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100),
                  static_cast<unsigned long long>(magnitude % 100));
    return text;
}

std::string DateText(const std::string& sixDigits)
{
    // Text of another length comes back unchanged; "251226" becomes "2512" + "20" + "26", or
    // "25122026".
    if (sixDigits.size() != 6) return sixDigits;
    return sixDigits.substr(0, 4) + "20" + sixDigits.substr(4);
}

} // namespace TavroCli

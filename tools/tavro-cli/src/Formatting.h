// What the tool prints: names of driver results and status bits, the status
// report, hex dumps, money. Pure functions of values to UTF-8 lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TavroCli {

// "drNoAnswer"; "result 23" for a value outside the driver's table.
std::string DriverResultName(int result);

// "out of paper, clock error", in bit order; "none" for 0.
std::string StatusFlagNames(std::uint8_t flags);

// The register's answer bytes as the reason of a failure: "error byte 17",
// "status 0x02 (out of paper)", both, or empty when both are zero.
std::string AnswerBytesText(std::uint8_t statusFlags, std::uint8_t errorCode);

// What the status report shows; texts in UTF-8.
struct StatusView {
    std::string serialNumber;
    std::string fiscalNumber;
    std::string firmwareVersion;
    int protocolLevel = 0;
    std::uint8_t statusFlags = 0; // status byte 1 of the answer
    bool fiscalMode = false;
    bool receiptOpen = false;
    bool zReportPrinted = false;
    bool drawerOpened = false;
    bool turnoverTax = false;
    bool recSumDisplayEnabled = false;
    bool onlineModeEnabled = false;
};
std::vector<std::string> StatusReportLines(const StatusView& status);

// Sixteen bytes a line: "3010: 01 02 ...  |..|".
std::vector<std::string> HexDumpLines(std::uint32_t address,
                                      const std::vector<std::uint8_t>& bytes);

// Money in the smallest unit as roubles and kopecks: -150 -> "-1.50".
std::string MoneyText(std::int64_t amount);

// "DDMMYYYY" from the register's six digits DDMMYY: the century 20 goes in
// before the year.
std::string DateText(const std::string& sixDigits);

} // namespace TavroCli

// The register's answer to the status query, taken apart field by field.
// Pure: bytes in, fields out. Texts stay in the register's code page (OEM);
// the formatter converts them for the console.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TavroCli {

struct StatusAnswer {
  std::uint8_t s0 = 0;
  std::uint8_t s1 = 0;
  std::string serialNumber;     // OEM text
  std::string fiscalNumber;     // OEM text
  std::string firmwareVersion;  // OEM text, "08-01" when the answer ends before it
  bool versionPresent = false;

  bool drawerOpened() const { return (s0 & 0x04) == 0; }
  bool turnoverTax() const { return (s0 & 0x10) != 0; }
  bool zReportPrinted() const { return (s0 & 0x20) == 0; }
  bool receiptOpen() const { return (s0 & 0x40) != 0; }
  bool recSumDisplayEnabled() const { return (s0 & 0x80) == 0; }
  bool fiscalMode() const { return (s1 & 0x10) != 0; }
  bool onlineModeEnabled() const { return (s1 & 0x40) != 0; }
};

// Bytes past the end of a short answer read as zero: a short answer gives
// empty texts and clear bits, never a read beyond the data.
StatusAnswer ParseStatusAnswer(const std::vector<std::uint8_t>& data);

// Protocol level selected by the firmware version (OEM text, code page 866).
int ProtocolLevelOf(const std::string& firmwareOem);

}  // namespace TavroCli

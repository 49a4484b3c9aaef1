#pragma once
// The register's status answer as the register session reads it.

#include <string>

namespace Tavro {

struct StatusRecord {
    bool drawerOpened = false;
    bool turnoverTax = false;
    bool zReportPrinted = false;
    bool receiptOpen = false;
    bool recSumDisplayEnabled = false;
    bool fiscalMode = false;
    bool onlineModeEnabled = false;
    // Texts as the register sent them (866); the register session hands
    // them on in UTF-8.
    std::string serialNumber;
    std::string fiscalNumber;
    std::string firmwareVersion;
    // The protocol level the firmware selects, matched on the version as the
    // register sent it, before any conversion.
    int protocolLevel = 0;
};

} // namespace Tavro

// The register's error numbers (status byte 2 of an answer) as this
// simulator uses them. The driver's object turns them into its own codes:
// 2 out of paper, 8 fiscal memory full, 16/44 command denied, 20 text too long, 21 wrong password,
// 22-27 and 45 protocol, 28 article data differ, 31 line limit, 32-34
// overflow, 35 not enough cash, 36 date before the last Z report, 37 refund
// receipt open, 38 sales receipt open, 39 no receipt open, 41 Z report
// needed first, 42 no receipts, 43 no change for this payment kind.
#pragma once

#include <cstdint>

namespace tavro_sim {

enum DeviceError : std::uint8_t {
    kErrNone = 0,
    kErrPaperOut = 2,
    kErrFiscalMemoryFull = 8, // no room for another Z report
    kErrModeDenied = 16,      // not possible in the register's current mode
    kErrTextTooLong = 20,
    kErrWrongPassword = 21,
    kErrBadLength = 22,      // the request data do not fit the command
    kErrUnknownCommand = 23, // no such command in this firmware
    kErrBadValue = 24,       // a field out of its range (date, group, kind...)
    kErrArticleDiffers = 28,
    kErrLineLimit = 31,
    kErrOverflow = 32,
    kErrNegativeTotal = 33,
    kErrCashShort = 35,
    kErrDateRollback = 36,
    kErrRefundReceiptOpen = 37,
    kErrSalesReceiptOpen = 38,
    kErrNoReceipt = 39,
    kErrZReportNeeded = 41, // also every registration of a session over 24 hours
    kErrNoReceipts = 42,
    kErrNoChange = 43,
    kErrDenied = 44, // not possible in this state of the receipt
};

} // namespace tavro_sim

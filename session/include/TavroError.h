#pragma once
// Result codes of the register session (and so of the fiscal printer's
// automation operations) and the other enumerations of its interface, as the
// type library numbers them. Kept in a namespace of our own so that the
// declarations generated from the type library can sit beside them; the
// fiscal printer object checks at compile time that both agree
// (objects/fiscal_printer/src/InterfaceAgreement.cpp).

namespace Tavro {

enum TavroError : long {
    eTavroNoError = 0,
    eTavroUnexpected = 1,
    eTavroNotConnected = 2,
    eTavroPortAlreadyOpened = 3,
    eTavroPortOpenError = 4,
    eTavroProtocol = 5,
    eTavroBusy = 6,
    eTavroNoAnswer = 7,
    eTavroBadPointer = 8,
    eTavroStringTooLong = 9,
    eTavroBadParam = 10,
    eTavroConnected = 11,
    eTavroPrinterError = 12,
    eTavroOutOfPaper = 13,
    eTavroFiscMemFailure = 14,
    eTavroFiscMemFull = 15,
    eTavroCommandDenied = 16,
    eTavroWrongPass = 17,
    eTavroRecLineLimit = 18,
    eTavroOverflow = 19,
    eTavroMoneyUnderflow = 20,
    eTavroDateRollback = 21,
    eTavroPayMoneyRec = 22,
    eTavroSalesRec = 23,
    eTavroRecNotOpened = 24,
    eTavroZReport = 25,
    eTavroNoRecs = 26,
    eTavroNoCharge = 27,
    eTavroFiscMode = 28,
    eTavroClockFailure = 29,
    eTavroDisplayError = 30,
    eTavroSessionTooLong = 31,
    eTavroOperationDenied = 32,
    eTavroNotImpl = 33,
    eTavroRecOpened = 34,
    eTavroDiffArt = 35,
    eTavroBadVersion = 36,
};

constexpr long kTavroErrorCount = 37;

enum TavroPaymentType : long {
    ptTavroCardPay = 0,
    ptTavroCreditPay = 1,
    ptTavroCheqPay = 2,
    ptTavroCashPay = 3,
};

enum TavroDiscountType : long {
    dtTavroRelItemDisc = 0,
    dtTavroRelItemAdd = 1,
    dtTavroAbsItemDisc = 2,
    dtTavroAbsItemAdd = 3,
    dtTavroAbsRecDisc = 4,
    dtTavroAbsRecAdd = 5,
    dtTavroRelRecDisc = 6,
    dtTavroRelRecAdd = 7,
};

enum TavroTaxType : long {
    ttTavroNDS = 0,
    ttTavroTurnover = 1,
};

// Bits of status byte 1 of an answer.
enum TavroStatusFlags : unsigned char {
    sfTavroNotReady = 1,
    sfTavroOutOfPaper = 2,
    sfTavroFiscMemError = 4,
    sfTavroClockError = 8,
    sfTavroDisplayError = 16,
    sfTavroSessionToLong = 32,
    sfTavroLowPower = 64,
    sfTavroOperationDenied = 128,
};

// The session's own record of the receipt it believes open on the register.
enum TReceiptState : long {
    rsNone = 0,
    rsSales = 1,
    rsRefund = 2,
};

} // namespace Tavro

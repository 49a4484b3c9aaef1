// Everything the register keeps between two requests.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bytes.h"

namespace tavro_sim {

constexpr int kGroups = 6;
constexpr int kPaymentKinds = 4; // card, credit, cheque, cash
constexpr int kCashPayment = 3;
constexpr int kFirstCashier = 1;
constexpr int kLastCashier = 7; // 8 and 9 name the programming and report passwords
constexpr int kProgrammingOwner = 8;
constexpr int kReportOwner = 9;
constexpr int kMaxReceiptLines = 100;

using Amounts = std::array<std::int64_t, kGroups>;

enum class ReceiptKind { None, Sales, Refund };

struct Cashier {
    bool registered = false;
    std::uint8_t password = 0;
    std::string name; // UTF-8
};

struct OpenReceipt {
    ReceiptKind kind = ReceiptKind::None;
    Amounts groups{};
    int lines = 0;
    std::int64_t paid = 0;
    std::array<std::int64_t, kPaymentKinds> payments{};
    bool totalPrinted = false;
    // The last item line, target of an item discount.
    bool lastIsItem = false;
    bool lastDiscounted = false;
    int lastGroup = 0;
    std::int64_t lastAmount = 0;
    // Article sales of this receipt, booked when it closes.
    std::vector<std::pair<std::uint32_t, std::int64_t>> articleLines;

    std::int64_t Total() const
    {
        std::int64_t t = 0;
        for (auto a : groups) t += a;
        return t;
    }
};

struct DayTotals {
    Amounts sales{};
    Amounts refunds{};
    std::array<std::int64_t, kPaymentKinds> salesByPayment{};
    std::array<std::int64_t, kPaymentKinds> refundsByPayment{};
    std::int64_t cashIn = 0;
    std::int64_t cashOut = 0;
    int salesReceipts = 0;
    int refundReceipts = 0;
    int cancelledReceipts = 0;
    bool open = false; // something was registered since the last Z report
    // Register time the session began (the day's first receipt, cash in or
    // cash out); 0 while none has. Twenty-four hours later the register
    // refuses to register anything until a Z report.
    std::int64_t sessionStartedAt = 0;
};

struct ZRecord {
    int number = 0;
    int date = 0; // yyyymmdd
    Amounts sales{};
    Amounts refunds{};
    std::int64_t cashIn = 0, cashOut = 0;
    int salesReceipts = 0, refundReceipts = 0;
};

struct ArticleRecord {
    std::string name; // UTF-8
    int group = 0;
    std::int64_t amount = 0; // sold since the last article Z report
    int lines = 0;
};

struct RegisterState {
    // Identity.
    Bytes firmware; // five characters, code page 866
    bool firmwareInStatus = true;
    int level = 1;
    std::string serialNumber; // UTF-8, ten characters
    std::string fiscalNumber;
    bool fiscalMode = false;

    // Clock: register time = host time + offset.
    std::int64_t clockOffset = 0;

    // Passwords and cashiers.
    std::uint8_t progPassword = 0;
    std::uint8_t repPassword = 0;
    std::array<Cashier, kLastCashier + 1> cashiers{};

    // Settings.
    std::array<std::uint16_t, kGroups> rates{{2000, 700, 0, 0, 0, 0}};
    int rateDecimals = 2;
    bool turnoverTax = false;
    std::string header, footer;
    std::array<std::string, 2> display;
    bool onlineMode = false;
    bool recSumDisplay = true;
    bool nonFiscal = false;
    std::uint32_t baud = 9600;

    // Hardware.
    bool drawerOpen = false;
    std::time_t drawerOpenedAt = 0; // host time; the drawer is pushed shut a while later
    bool paperOut = false;
    bool sessionTooLong = false; // the status bit forced from the control channel

    // Money and counters.
    std::int64_t cash = 0;
    int lastSalesNumber = 0;
    int lastRefundNumber = 0;
    int nextZNumber = 1;
    int lastZDate = 0; // yyyymmdd of the last Z report, 0 before the first
    DayTotals day;
    OpenReceipt receipt;
    std::vector<std::string> lastReceipt; // printed lines, for a copy
    std::vector<ZRecord> fiscalMemory;
    std::map<std::uint32_t, ArticleRecord> articles;
};

} // namespace tavro_sim

// Command codes and data layouts, level gating, argument checks and text
// conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "DriverFixture.h"
#include "TavroText.h"

namespace {

using Call = std::function<TavroDriverResult(TTavroDriver&)>;

const std::string k30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"; // 30 characters
const std::uint8_t kRates[] = {0x10, 0x27, 0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF};
// Numero sign, Cyrillic capital I, byelorussian-ukrainian small i (Windows-1251).
const char* const kAnsi = "\xB9\xC8\xB3";

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct LayoutCase {
    const char* what;
    int level;
    Call call;
    std::uint8_t command;
    Bytes data;
};

const LayoutCase kLayouts[] = {
    {"SaleItem 1.5 units, level 1", 1,
     [](TTavroDriver& d) { return d.SaleItem(1500, 3, false, 150, 0x81, "AB", 7); }, 0x12,
     {0xDC, 0x05, 0x00, 0x03, 0x96, 0x00, 0x00, 0x00, 0x81, 0x02, 'A', 'B', 0x07, 0x00, 0x00, 0x00}},
    {"SaleItem negative price is sign and magnitude", 1,
     [](TTavroDriver& d) { return d.SaleItem(1, 0, false, -150, 0x80, "", 0); }, 0x12,
     {0x01, 0x00, 0x00, 0x00, 0x96, 0x00, 0x00, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"SaleItem as a discount line", 1,
     [](TTavroDriver& d) { return d.SaleItem(1, 0, true, -500, 0x82, "D", 0); }, 0x12,
     {0x01, 0x00, 0x00, 0xFF, 0xF4, 0x01, 0x00, 0x80, 0x82, 0x01, 'D', 0x00, 0x00, 0x00, 0x00}},
    {"SaleItem 24-bit quantity, level 0 article 2 bytes", 0,
     [](TTavroDriver& d) { return d.SaleItem(0xABCDEF, 7, false, 1, 0x80, "", 0x2345); }, 0x12,
     {0xEF, 0xCD, 0xAB, 0x07, 0x01, 0x00, 0x00, 0x00, 0x80, 0x00, 0x45, 0x23}},
    {"SaleItem name cut to 25 at level 0", 0,
     [](TTavroDriver& d) { return d.SaleItem(1, 0, false, 1, 0x80, k30.c_str(), 0); }, 0x12,
     Cat({{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80, 25}, Text(k30.substr(0, 25)),
          {0x00, 0x00}})},
    {"SaleItem name whole at level 1", 1,
     [](TTavroDriver& d) { return d.SaleItem(1, 0, false, 1, 0x80, k30.c_str(), 0); }, 0x12,
     Cat({{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80, 30}, Text(k30),
          {0x00, 0x00, 0x00, 0x00}})},
    {"SaleItem name cut to 50 at level 1", 1,
     [](TTavroDriver& d) { return d.SaleItem(1, 0, false, 1, 0x80, (k30 + k30).c_str(), 0); },
     0x12,
     Cat({{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80, 50}, Text((k30 + k30).substr(0, 50)),
          {0x00, 0x00, 0x00, 0x00}})},
    {"RefundItem price bits unchanged, level 0", 0,
     [](TTavroDriver& d) { return d.RefundItem(1, 0, false, -150, 0x80, "", 0x2345); }, 0x08,
     {0x01, 0x00, 0x00, 0x00, 0x6A, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x45, 0x23}},
    {"Payment plain", 1, [](TTavroDriver& d) { return d.Payment(1, 1000, false, ""); }, 0x14,
     {0x01, 0xE8, 0x03, 0x00, 0x00, 0x00}},
    {"Payment all, with comment, kind cut to 2 bits", 1,
     [](TTavroDriver& d) { return d.Payment(0x07, 0, true, "OK"); }, 0x14,
     {0x83, 0x00, 0x00, 0x00, 0x80, 0x02, 'O', 'K'}},
    {"Payment comment of 14", 1,
     [](TTavroDriver& d) { return d.Payment(2, 5, false, "ABCDEFGHIJKLMN"); }, 0x14,
     Cat({{0x82, 0x05, 0x00, 0x00, 0x00, 14}, Text("ABCDEFGHIJKLMN")})},
    {"PrintComment on a refund receipt", 1,
     [](TTavroDriver& d) { return d.PrintComment("Hi", true); }, 0x0B, {0x82, 'H', 'i'}},
    {"PrintComment cut to 27", 1, [](TTavroDriver& d) { return d.PrintComment(k30.c_str(), false); },
     0x0B, Cat({{27}, Text(k30.substr(0, 27))})},
    {"Discount", 1, [](TTavroDriver& d) { return d.Discount(2, 0x80000064, "X"); }, 0x23,
     {0x02, 0x64, 0x00, 0x00, 0x80, 0x01, 'X'}},
    {"CashIn", 1, [](TTavroDriver& d) { return d.CashIn(12345); }, 0x10, {0x39, 0x30, 0x00, 0x00}},
    {"CashOut", 1, [](TTavroDriver& d) { return d.CashOut(-1); }, 0x18, {0xFF, 0xFF, 0xFF, 0xFF}},
    {"SetReceiptText header", 1, [](TTavroDriver& d) { return d.SetReceiptText(true, "Head"); },
     0x17, {0x00, 0x04, 'H', 'e', 'a', 'd'}},
    {"SetReceiptText empty footer", 1, [](TTavroDriver& d) { return d.SetReceiptText(false, ""); },
     0x17, {0x01, 0x00}},
    {"CancelReceipt", 0, [](TTavroDriver& d) { return d.CancelReceipt(); }, 0x0F, {}},
    {"ToggleNonFiscal", 0, [](TTavroDriver& d) { return d.ToggleNonFiscal(); }, 0x0C, {}},
    {"PrintReceiptCopy", 0, [](TTavroDriver& d) { return d.PrintReceiptCopy(); }, 0x1E, {}},
    {"SetTime", 0, [](TTavroDriver& d) { return d.SetTime("123456"); }, 0x04, {0x12, 0x34, 0x56}},
    {"SetTime takes the first six", 0, [](TTavroDriver& d) { return d.SetTime("2359591"); }, 0x04,
     {0x23, 0x59, 0x59}},
    {"SetDate", 0, [](TTavroDriver& d) { return d.SetDate("221226"); }, 0x02, {0x22, 0x12, 0x26}},
    {"ChangePassword", 0, [](TTavroDriver& d) { return d.ChangePassword(0x34, 0x56, 9); },
     0x05, {0x04, 0x03, 0x09, 0x06, 0x05}},
    {"SetCashier", 0, [](TTavroDriver& d) { return d.SetCashier(3, 0x2A, "Ivan"); }, 0x06,
     {0x0A, 0x02, 0x03, 0x04, 'I', 'v', 'a', 'n'}},
    {"SetCashier name cut to 15", 0,
     [](TTavroDriver& d) { return d.SetCashier(1, 0, k30.c_str()); }, 0x06,
     Cat({{0x00, 0x00, 0x01, 15}, Text(k30.substr(0, 15))})},
    {"SetCashier unregisters", 0, [](TTavroDriver& d) { return d.SetCashier(3, 0x2A, ""); }, 0x06,
     {0x0A, 0x02, 0x03, 0x00}},
    {"PrintArtZReport", 0, [](TTavroDriver& d) { return d.PrintArtZReport(0x011E); }, 0x07,
     {0x1E, 0x01}},
    {"PrintXReport", 0, [](TTavroDriver& d) { return d.PrintXReport(30); }, 0x09, {0x1E, 0x00}},
    {"PrintArtXReport", 1, [](TTavroDriver& d) { return d.PrintArtXReport(30); }, 0x0A,
     {0x1E, 0x00}},
    {"PrintZReport", 0, [](TTavroDriver& d) { return d.PrintZReport(30); }, 0x0D, {0x1E, 0x00}},
    {"Feed", 0, [](TTavroDriver& d) { return d.Feed(); }, 0x0E, {}},
    {"PrintShortDateReport", 0,
     [](TTavroDriver& d) { return d.PrintShortDateReport(30, "010126", "311226"); }, 0x11,
     {0x1E, 0x00, 0x01, 0x01, 0x26, 0x31, 0x12, 0x26}},
    {"PrintFullDateReport", 0,
     [](TTavroDriver& d) { return d.PrintFullDateReport(30, "010126", "311226"); }, 0x1A,
     {0x1E, 0x00, 0x01, 0x01, 0x26, 0x31, 0x12, 0x26}},
    {"SetTaxRates at level 1 sends one rate fewer", 1,
     [](TTavroDriver& d) { return d.SetTaxRates(0x1234, 4, kRates, 2, true); }, 0x19,
     {0x34, 0x12, 0x03, 0x10, 0x27, 0xE8, 0x03, 0x00, 0x00, 0x02}},
    {"SetTaxRates at level 0, tax added", 0,
     [](TTavroDriver& d) { return d.SetTaxRates(0x1234, 4, kRates, 2, false); }, 0x19,
     {0x34, 0x12, 0x04, 0x10, 0x27, 0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0x12}},
    {"SetTaxRates one rate at level 1", 1,
     [](TTavroDriver& d) { return d.SetTaxRates(7, 1, kRates, 7, true); }, 0x19,
     {0x07, 0x00, 0x00, 0x07}},
    {"DisplayText aligned right", 0,
     [](TTavroDriver& d) { return d.DisplayText(true, "ABC", true); }, 0x1B,
     Cat({{0x00, 20}, Text(std::string(17, ' ') + "ABC")})},
    {"DisplayText plain", 0, [](TTavroDriver& d) { return d.DisplayText(false, "ABC", false); },
     0x1B, {0x01, 0x03, 'A', 'B', 'C'}},
    {"DisplayText cut to 20, alignment moot", 0,
     [](TTavroDriver& d) { return d.DisplayText(false, k30.c_str(), true); }, 0x1B,
     Cat({{0x01, 20}, Text(k30.substr(0, 20))})},
    {"DisplayText empty stays empty", 0,
     [](TTavroDriver& d) { return d.DisplayText(true, "", true); }, 0x1B, {0x00, 0x00}},
    {"OpenDrawer", 0, [](TTavroDriver& d) { return d.OpenDrawer(); }, 0x1D, {}},
    {"PrintNumberReport", 0, [](TTavroDriver& d) { return d.PrintNumberReport(30, 1, 0x0102); },
     0x1F, {0x1E, 0x00, 0x01, 0x00, 0x02, 0x01}},
    {"PrintVersion", 0, [](TTavroDriver& d) { return d.PrintVersion(); }, 0x20, {}},
    {"ToggleOnlineMode", 1, [](TTavroDriver& d) { return d.ToggleOnlineMode(); }, 0x24, {}},
    {"ToggleRecSumDisplay", 2, [](TTavroDriver& d) { return d.ToggleRecSumDisplay(); }, 0x25, {}},
    {"SaleItem at level 2 as at level 1", 2,
     [](TTavroDriver& d) { return d.SaleItem(1, 0, false, 1, 0x80, k30.c_str(), 0x12345); }, 0x12,
     Cat({{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80, 30}, Text(k30),
          {0x45, 0x23, 0x01, 0x00}})},
    {"SetTaxRates at level 2 sends one rate fewer", 2,
     [](TTavroDriver& d) { return d.SetTaxRates(0x1234, 2, kRates, 2, false); }, 0x19,
     {0x34, 0x12, 0x01, 0x10, 0x27, 0x12}},
    {"SetTaxRates six rates at level 0", 0,
     [](TTavroDriver& d) {
       const std::uint8_t rates[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
       return d.SetTaxRates(0x0102, 6, rates, 0, true);
     },
     0x19, {0x02, 0x01, 0x06, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x00}},
    // Every text field goes out in the register's character set: numero
    // sign replaced, Cyrillic in the OEM code page, counted as characters.
    {"SaleItem name converted", 1,
     [](TTavroDriver& d) { return d.SaleItem(1, 0, false, 1, 0x80, kAnsi, 0); }, 0x12,
     {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80, 0x03, 0x4E, 0x88, 0x69, 0x00, 0x00,
      0x00, 0x00}},
    {"RefundItem name converted", 0,
     [](TTavroDriver& d) { return d.RefundItem(1, 0, false, 1, 0x80, kAnsi, 0); }, 0x08,
     {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80, 0x03, 0x4E, 0x88, 0x69, 0x00, 0x00}},
    {"Payment comment converted", 1, [](TTavroDriver& d) { return d.Payment(0, 1, false, kAnsi); },
     0x14, {0x80, 0x01, 0x00, 0x00, 0x00, 0x03, 0x4E, 0x88, 0x69}},
    {"Discount comment converted", 1, [](TTavroDriver& d) { return d.Discount(1, 5, kAnsi); }, 0x23,
     {0x01, 0x05, 0x00, 0x00, 0x00, 0x03, 0x4E, 0x88, 0x69}},
    {"SetReceiptText converted", 1, [](TTavroDriver& d) { return d.SetReceiptText(false, kAnsi); },
     0x17, {0x01, 0x03, 0x4E, 0x88, 0x69}},
    {"SetCashier name converted", 0, [](TTavroDriver& d) { return d.SetCashier(2, 0x11, kAnsi); },
     0x06, {0x01, 0x01, 0x02, 0x03, 0x4E, 0x88, 0x69}},
    {"DisplayText converted after alignment", 0,
     [](TTavroDriver& d) { return d.DisplayText(false, kAnsi, true); }, 0x1B,
     Cat({{0x01, 20}, Text(std::string(17, ' ')), {0x4E, 0x88, 0x69}})},
    // Texts right at their limits go out whole.
    {"SetReceiptText of 36", 1,
     [](TTavroDriver& d) { return d.SetReceiptText(true, (k30 + "456789").c_str()); }, 0x17,
     Cat({{0x00, 36}, Text(k30 + "456789")})},
    {"Discount comment of 25", 1,
     [](TTavroDriver& d) { return d.Discount(3, 1, k30.substr(0, 25).c_str()); }, 0x23,
     Cat({{0x03, 0x01, 0x00, 0x00, 0x00, 25}, Text(k30.substr(0, 25))})},
    {"DisplayText of 19 aligned right", 0,
     [](TTavroDriver& d) { return d.DisplayText(true, k30.substr(0, 19).c_str(), true); }, 0x1B,
     Cat({{0x00, 20, ' '}, Text(k30.substr(0, 19))})},
    {"SetBaudRate 19200", 1, [](TTavroDriver& d) { return d.SetBaudRate(19200); }, 0x26, {0x01}},
    {"SetBaudRate 38400", 1, [](TTavroDriver& d) { return d.SetBaudRate(38400); }, 0x26, {0x02}},
    {"SetBaudRate 9600", 1, [](TTavroDriver& d) { return d.SetBaudRate(9600); }, 0x26, {0x00}},
    {"ReadMemory", 0,
     [](TTavroDriver& d) {
       std::vector<std::uint8_t> out;
       return d.ReadMemory(0x301D, 0x10, 30, out);
     },
     0x1C, {0x1D, 0x30, 0x10, 0x1E}},
    {"GetStatus", 0,
     [](TTavroDriver& d) {
       std::vector<std::uint8_t> out;
       return d.GetStatus(out);
     },
     0x00, {}},
    {"GetCashSum", 0,
     [](TTavroDriver& d) {
       std::array<std::uint8_t, 8> sum;
       return d.GetCashSum(sum);
     },
     0x21, {}},
};

} // namespace

using Commands = DriverOnScriptedPort;

TEST_F(Commands, LayOutTheirDataByteForByte)
{
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.what);
        driver.SetProtocolLevel(c.level);
        const std::size_t before = port.Writes().size();
        port.QueueReply(ScriptedPort::Answer({0x00, 0x00, 0x00}));
        EXPECT_EQ(drOk, c.call(driver));
        ASSERT_EQ(before + 1, port.Writes().size());
        const ScriptedPort::Request request = LastRequest();
        EXPECT_TRUE(request.wellFormed);
        EXPECT_EQ(c.command, request.command);
        EXPECT_EQ(c.data, request.data);
    }
}

namespace {

struct RefusalCase {
    const char* what;
    int level;
    Call call;
    TavroDriverResult result;
};

const std::string k15 = "ABCDEFGHIJKLMNO";
const std::string k26 = k30.substr(0, 26);
const std::string k37 = k30 + "4567890";

const RefusalCase kRefusals[] = {
    {"Discount at level 0", 0, [](TTavroDriver& d) { return d.Discount(0, 1, ""); }, drLevelTooLow},
    {"PrintArtXReport at level 0", 0, [](TTavroDriver& d) { return d.PrintArtXReport(1); },
     drLevelTooLow},
    {"ToggleOnlineMode at level 0", 0, [](TTavroDriver& d) { return d.ToggleOnlineMode(); },
     drLevelTooLow},
    {"ToggleRecSumDisplay at level 0", 0, [](TTavroDriver& d) { return d.ToggleRecSumDisplay(); },
     drLevelTooLow},
    {"SetBaudRate at level 0", 0, [](TTavroDriver& d) { return d.SetBaudRate(19200); },
     drLevelTooLow},
    // Values beyond the register's fields, which would go out cut or with
    // the sign lost.
    {"SaleItem quantity beyond 24 bits", 1,
     [](TTavroDriver& d) { return d.SaleItem(0x1000000, 0, false, 1, 0x80, "A", 0); },
     drBadParameter},
    {"RefundItem quantity beyond 24 bits", 1,
     [](TTavroDriver& d) { return d.RefundItem(0x1000000, 0, false, 1, 0x80, "A", 0); },
     drBadParameter},
    {"SaleItem price INT32_MIN", 1,
     [](TTavroDriver& d) { return d.SaleItem(1, 0, false, INT32_MIN, 0x80, "A", 0); },
     drBadParameter},
    {"SaleItem article beyond 16 bits at level 0", 0,
     [](TTavroDriver& d) { return d.SaleItem(1, 0, false, 1, 0x80, "A", 0x10000); },
     drBadParameter},
    {"RefundItem article beyond 16 bits at level 0", 0,
     [](TTavroDriver& d) { return d.RefundItem(1, 0, false, 1, 0x80, "A", 0x10000); },
     drBadParameter},
    {"ChangePassword old beyond 8 bits", 0,
     [](TTavroDriver& d) { return d.ChangePassword(0x100, 0, 1); }, drBadParameter},
    {"ChangePassword new beyond 8 bits", 0,
     [](TTavroDriver& d) { return d.ChangePassword(0, 0x100, 1); }, drBadParameter},
    {"SetCashier password beyond 8 bits", 0,
     [](TTavroDriver& d) { return d.SetCashier(1, 0x100, "A"); }, drBadParameter},
    {"SaleItem decimals 8", 1,
     [](TTavroDriver& d) { return d.SaleItem(1, 8, false, 1, 0x80, "A", 0); }, drBadParameter},
    {"RefundItem decimals 8 even hidden", 1,
     [](TTavroDriver& d) { return d.RefundItem(1, 8, true, 1, 0x80, "A", 0); }, drBadParameter},
    {"SaleItem without name", 1,
     [](TTavroDriver& d) { return d.SaleItem(1, 0, false, 1, 0x80, nullptr, 0); }, drBadParameter},
    {"Payment comment of 15", 1,
     [](TTavroDriver& d) { return d.Payment(0, 1, false, k15.c_str()); }, drBadParameter},
    {"Payment without comment", 1, [](TTavroDriver& d) { return d.Payment(0, 1, false, nullptr); },
     drBadParameter},
    {"Discount comment of 26", 1, [](TTavroDriver& d) { return d.Discount(0, 1, k26.c_str()); },
     drTextTooLong},
    {"SetReceiptText of 37", 1, [](TTavroDriver& d) { return d.SetReceiptText(true, k37.c_str()); },
     drTextTooLong},
    {"PrintComment without text", 1, [](TTavroDriver& d) { return d.PrintComment(nullptr, false); },
     drBadParameter},
    {"SetTaxRates no rates", 1,
     [](TTavroDriver& d) { return d.SetTaxRates(0, 0, kRates, 2, true); }, drBadParameter},
    {"SetTaxRates 7 rates", 1,
     [](TTavroDriver& d) {
         const std::uint8_t rates[14] = {};
         return d.SetTaxRates(0, 7, rates, 2, true);
     },
     drBadParameter},
    {"SetTaxRates decimals 8", 1,
     [](TTavroDriver& d) { return d.SetTaxRates(0, 2, kRates, 8, true); }, drBadParameter},
    {"SetTaxRates null rates", 1,
     [](TTavroDriver& d) { return d.SetTaxRates(0, 2, nullptr, 2, true); }, drBadParameter},
    {"SetBaudRate 57600", 1, [](TTavroDriver& d) { return d.SetBaudRate(57600); }, drBadParameter},
    {"SetTime of five digits", 1, [](TTavroDriver& d) { return d.SetTime("12345"); },
     drBadParameter},
    {"SetTime with a letter", 1, [](TTavroDriver& d) { return d.SetTime("12a456"); },
     drBadParameter},
    {"SetTime with separators", 1, [](TTavroDriver& d) { return d.SetTime("12:34:56"); },
     drBadParameter},
    {"SetTime null", 1, [](TTavroDriver& d) { return d.SetTime(nullptr); }, drBadParameter},
    {"SetDate empty", 1, [](TTavroDriver& d) { return d.SetDate(""); }, drBadParameter},
    {"date report with a short last date", 1,
     [](TTavroDriver& d) { return d.PrintShortDateReport(30, "010126", "3112"); }, drBadParameter},
    {"date report with a bad first date", 1,
     [](TTavroDriver& d) { return d.PrintFullDateReport(30, "01.01.26", "311226"); },
     drBadParameter},
    {"SetCashier without name", 1, [](TTavroDriver& d) { return d.SetCashier(1, 1, nullptr); },
     drBadParameter},
    {"DisplayText without text", 1,
     [](TTavroDriver& d) { return d.DisplayText(true, nullptr, false); }, drBadParameter},
    {"GetDate with a used output", 1,
     [](TTavroDriver& d) {
         std::string out = "stale";
         return d.GetDate(out);
     },
     drOutputInUse},
    {"GetTime with a used output", 1,
     [](TTavroDriver& d) {
         std::string out = "120000";
         return d.GetTime(out);
     },
     drOutputInUse},
    {"GetStatus with a used output", 1,
     [](TTavroDriver& d) {
         std::vector<std::uint8_t> out(5);
         return d.GetStatus(out);
     },
     drOutputInUse},
};

} // namespace

TEST_F(Commands, RefuseBeforeSendingAnything)
{
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.what);
        driver.SetProtocolLevel(c.level);
        port.QueueReply(ScriptedPort::Answer());
        EXPECT_EQ(c.result, c.call(driver));
        EXPECT_TRUE(port.Writes().empty());
        EXPECT_EQ(14, driver.SequenceNumber());
        EXPECT_EQ(0, port.PurgeCount());
    }
}

namespace {

struct MemoryCase {
    std::uint8_t area;
    std::uint8_t count;
    TavroDriverResult result;
};

const MemoryCase kMemory[] = {
    {0x0F, 1, drBadParameter}, {0x10, 1, drOk},
    {0x18, 127, drOk},         {0x19, 1, drBadParameter},
    {0xBF, 1, drBadParameter}, {0xC0, 1, drOk},
    {0xC4, 1, drOk},           {0xC5, 1, drBadParameter},
    {0x10, 0, drBadParameter}, {0x10, 128, drBadParameter},
};

} // namespace

TEST_F(Commands, ReadMemoryAcceptsItsAreasAndCounts)
{
    for (const MemoryCase& c : kMemory) {
        SCOPED_TRACE(testing::Message() << "area " << int(c.area) << " count " << int(c.count));
        port.QueueReply(ScriptedPort::Answer({0x01, 0x02}));
        std::vector<std::uint8_t> out;
        EXPECT_EQ(c.result, driver.ReadMemory(0x0037, c.area, c.count, out));
        if (c.result == drOk)
            EXPECT_EQ((std::vector<std::uint8_t>{0x01, 0x02}), out);
        else
            EXPECT_TRUE(out.empty());
    }
}

TEST(CommandsOnClosedPort, EveryCommandSaysPortNotOpen)
{
    ScriptedPort port;
    TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(drPortNotOpen, c.call(driver));
    }
    std::vector<std::uint8_t> out;
    EXPECT_EQ(drPortNotOpen, driver.ReadMemory(0x37, 0x10, 2, out));
    EXPECT_TRUE(out.empty());
    std::string digits;
    EXPECT_EQ(drPortNotOpen, driver.GetDate(digits));
    EXPECT_EQ(drPortNotOpen, driver.SetDate("010126"));
    EXPECT_EQ(14, driver.SequenceNumber());
    EXPECT_TRUE(port.Writes().empty());
}

namespace {

struct TextCase {
    const char* what;
    const char* ansi;
    Bytes device;
};

const TextCase kTexts[] = {
    {"Cyrillic goes out in the OEM code page",
     "\xC8\xD2\xCE\xC3\xCE",
     {0x88, 0x92, 0x8E, 0x83, 0x8E}},
    {"numero sign becomes N", "\xB9 5", {0x4E, 0x20, 0x35}},
    {"byelorussian-ukrainian i becomes i and I", "\xB3\xB2", {0x69, 0x49}},
    {"plain ASCII is kept", "Milk 1l", {'M', 'i', 'l', 'k', ' ', '1', 'l'}},
};

} // namespace

TEST(DeviceText, ConvertsToTheRegistersCharacterSet)
{
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.what);
        char out[32];
        ASSERT_TRUE(TavroText::ToDeviceText(c.ansi, out));
        EXPECT_EQ(c.device, Bytes(out, out + std::strlen(out)));
    }
}

// The conversion runs in pieces: a long text converts whole, and a
// character 866 lacks becomes '?' wherever it stands.
TEST(DeviceText, LongTextsConvertWhole)
{
    std::string text;
    Bytes device;
    for (int i = 0; i < 150; ++i) {
        const bool euro = i % 64 == 63; // the euro sign (0x88) at each piece's end
        text.push_back(euro ? '\x88' : '\xC8');
        device.push_back(euro ? '?' : 0x88);
    }
    std::string out(text.size() + 1, '\0');
    ASSERT_TRUE(TavroText::ToDeviceText(text.c_str(), &out[0]));
    EXPECT_EQ(device,
              Bytes(out.begin(), out.begin() + static_cast<long>(std::strlen(out.c_str()))));
    char empty[1] = {'\0'};
    EXPECT_TRUE(TavroText::ToDeviceText(empty, empty));
    EXPECT_FALSE(TavroText::ToDeviceText(nullptr, empty));
}

TEST_F(Commands, TextsAreCutBeforeConversionAndSentConverted)
{
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drOk, driver.PrintComment("\xB9 5", false));
    EXPECT_EQ((Bytes{0x03, 0x4E, 0x20, 0x35}), LastRequest().data);

    // 28 Cyrillic letters: 27 go out, each converted
    const std::string name(28, '\xC8');
    port.QueueReply(ScriptedPort::Answer());
    EXPECT_EQ(drOk, driver.PrintComment(name.c_str(), false));
    EXPECT_EQ(Cat({{27}, Bytes(27, 0x88)}), LastRequest().data);
}

TEST(DigitCodes, PackedBcdBothWays)
{
    const std::uint8_t bytes[] = {0x22, 0x12, 0x26};
    char digits[7];
    TavroText::BytesToDigits(bytes, digits, 3);
    EXPECT_STREQ("221226", digits);

    std::uint8_t packed[3] = {};
    TavroText::DigitsToBytes("09x759", packed, 6); // a non-digit counts as 0
    EXPECT_EQ((Bytes{0x09, 0x07, 0x59}), Bytes(packed, packed + 3));
}

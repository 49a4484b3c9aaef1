// The fiscal printer object against a fake register: preconditions, the
// receipt state machine, what reaches the register, and how failures are
// reported.

#include <functional>

#include "PrinterFixture.h"
#include "ResultTranslation.h"

using namespace Tavro;

namespace {

// ---- Fresh object and error reporting ------------------------------------------

TEST_F(PrinterTest, FreshObjectReportsSuccess)
{
    // Both flags start at the value opposite to the expected one, so a getter that returned S_OK
    // without writing its output would fail here.
    VARIANT_BOOL succeeded = 0, failed = -1;
    EXPECT_EQ(printer.get_Succeeded(&succeeded), S_OK);
    EXPECT_EQ(printer.get_Failed(&failed), S_OK);
    EXPECT_EQ(succeeded, VARIANT_TRUE);
    EXPECT_EQ(failed, VARIANT_FALSE);
    EXPECT_EQ(Code(), 0);
    EXPECT_EQ(Message(), L"Операция выполнена успешно.");
    EXPECT_EQ(printer.ReceiptState(), rsNone);
}

// Feed on a closed printer stores code 2. Unlike an operation, which replaces the stored result,
// the property reads below must leave it alone, so a client can ask for the code, the message and
// the flags in whatever order it likes.
TEST_F(PrinterTest, ErrorPropertiesNeverClearTheError)
{
    EXPECT_EQ(printer.Feed(), S_FALSE);
    VARIANT_BOOL flag = 0;
    long status = -1;
    // The second round is the real check: it reads the error again after get_IsOpened and
    // get_Status ran in the first round, and would see code 0 if one of them had recorded its own
    // success.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Code(), 2);
        EXPECT_EQ(Message(), L"Не установлена связь с фискальным регистратором.");
        printer.get_Failed(&flag);
        EXPECT_EQ(flag, VARIANT_TRUE);
        printer.get_Succeeded(&flag);
        EXPECT_EQ(flag, VARIANT_FALSE);
        printer.get_IsOpened(&flag);
        printer.get_Status(&status);
    }
    // The -1 was overwritten with 0, so get_Status answers on a closed printer too, and the empty
    // request list shows that it does so from memory.
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(port.requests.empty());
}

TEST_F(PrinterTest, NullOutputPointersTouchNothing)
{
    OpenPrinter();
    ASSERT_EQ(printer.Feed(), S_OK);
    // Error byte 21 leaves code 17 in the object. A non-zero code is needed as the marker: had the
    // last operation succeeded, a null call that wrongly reset the error would go unnoticed.
    port.Script(0x0E, Reply::Error(21));
    ASSERT_EQ(printer.Feed(), S_FALSE);
    port.ClearRequests();

    const std::function<HRESULT()> calls[] = {
        [&] { return printer.get_Succeeded(nullptr); },
        [&] { return printer.get_Failed(nullptr); },
        [&] { return printer.get_ErrorCode(nullptr); },
        [&] { return printer.get_ErrorMessage(nullptr); },
        [&] { return printer.get_IsOpened(nullptr); },
        [&] { return printer.get_ZReportPrinted(nullptr); },
        [&] { return printer.get_FiscalMode(nullptr); },
        [&] { return printer.get_ZReportNumber(nullptr); },
        [&] { return printer.get_LastRecNumber(nullptr); },
        [&] { return printer.get_SerialNumber(nullptr); },
        [&] { return printer.get_Time(nullptr); },
        [&] { return printer.get_Date(nullptr); },
        [&] { return printer.get_CashSum(nullptr); },
        [&] { return printer.get_FiscalNumber(nullptr); },
        [&] { return printer.get_DrawerOpened(nullptr); },
        [&] { return printer.get_LastPayMoneyRecNumber(nullptr); },
        [&] { return printer.get_PrintSingleQuantity(nullptr); },
        [&] { return printer.get_Status(nullptr); },
        [&] { return printer.get_SalesRecOpened(nullptr); },
        [&] { return printer.get_RefundRecOpened(nullptr); },
        [&] { return printer.get_Version(nullptr); },
        [&] { return printer.get_OnlineModeEnabled(nullptr); },
        [&] { return printer.get_RecSumDisplayEnabled(nullptr); },
    };
    // A null pointer is reported through the HRESULT alone and code 17 survives. The calls share
    // one printer, so a getter that disturbed the code would fail at its own turn. The empty
    // request list afterwards shows that the pointer is checked before the register is asked.
    for (const auto& call : calls) {
        EXPECT_EQ(call(), E_POINTER);
        EXPECT_EQ(Code(), 17);
    }
    EXPECT_TRUE(port.requests.empty());
}

// The object reads the error byte and the status byte of the reply the
// driver parsed, not one for the other; the translation tables themselves
// are walked in result_translation_test.
TEST_F(PrinterTest, RepliesOfTheRegisterReachTheErrorCode)
{
    OpenPrinter();
    // The counter is wider than the byte it feeds: a std::uint8_t would wrap from 255 to 0 and the
    // loop would not end.
    for (unsigned byte = 0; byte <= 255; ++byte) {
        const std::uint8_t b = static_cast<std::uint8_t>(byte);
        // This reply carries an error byte and the paper-out status 0x02 together, which shows the
        // precedence: a non-zero error byte decides the code, and with b = 0 the status comes
        // through as eTavroOutOfPaper.
        port.Script(0x0E, Reply::Error(b, 0x02));
        const long withError = b == 0 ? eTavroOutOfPaper : TavroErrorOfDeviceError(b);
        EXPECT_EQ(printer.Feed(), withError == 0 ? S_OK : S_FALSE) << "error byte " << byte;
        EXPECT_EQ(Code(), withError) << "error byte " << byte;

        port.Script(0x0E, Reply::Flags(b));
        // Here the status byte stands alone. A status that translates to 0 must leave Feed
        // successful, hence the choice between S_OK and S_FALSE on the next line.
        const long withFlags = b == 0 ? eTavroNoError : TavroErrorOfStatusBits(b);
        EXPECT_EQ(printer.Feed(), withFlags == 0 ? S_OK : S_FALSE) << "status byte " << byte;
        EXPECT_EQ(Code(), withFlags) << "status byte " << byte;
        long status = -1;
        printer.get_Status(&status);
        // The raw byte is kept beside the translated code and widened without a sign: 0x02 reads
        // as 2 and 0xFF as 255, not -1.
        EXPECT_EQ(status, long(b));
    }
}

TEST_F(PrinterTest, ExceptionBecomesUnexpected)
{
    OpenPrinter();
    // From here on the port throws at each write. No C++ exception may leave the object's methods,
    // so it has to come back as E_UNEXPECTED with code 1 stored for the client.
    port.throwOnWrite = true;
    EXPECT_EQ(printer.Feed(), E_UNEXPECTED);
    EXPECT_EQ(Code(), 1);
    EXPECT_EQ(Message(), L"Неожиданная ошибка.");
    // BeginReceipt succeeds although the port still throws, because it writes nothing: it just
    // moves the object's own state. The item line after it is the first call of the receipt to
    // reach the port, and there the exception shows again.
    EXPECT_EQ(printer.BeginReceipt(), S_OK);
    EXPECT_EQ(printer.PrintRecItem(Text(L"A").get(), 0, 1, 0, 1, 0), E_UNEXPECTED);
    EXPECT_EQ(Code(), 1);
}

TEST_F(PrinterTest, ExceptionWhileOpeningLeavesThePortClosed)
{
    port.throwOnWrite = true;
    EXPECT_EQ(printer.Open(1), E_UNEXPECTED);
    EXPECT_EQ(Code(), 1);
    // The exception strikes after the port was opened, so Open has to close it on the way out.
    // Without that the port would stay held and IsOpened would disagree with the result of Open.
    EXPECT_EQ(port.closes, 1);
    VARIANT_BOOL opened = -1;
    EXPECT_EQ(printer.get_IsOpened(&opened), S_OK);
    EXPECT_EQ(opened, VARIANT_FALSE);
    port.throwOnWrite = false;
    // A second Open on the same object works once writes succeed, so the failed attempt left
    // nothing behind that blocks a new connection.
    EXPECT_EQ(printer.Open(1), S_OK);
}

// ---- Preconditions ----------------------------------------------------------------

enum class Check { Opened, NoReceipt, Receipt, Sales, Refund };

// One row of the precondition table: the name used in failure messages, the state the operation
// demands, and a call with arguments good enough to get as far as that check.
struct Operation {
    const char* name;
    Check check;
    std::function<HRESULT(TFiscalPrinterImpl&)> call;
};

BSTR Name()
{
    // Static, because the table passes the raw BSTR on: the owner has to outlive this function or
    // the returned pointer would dangle. The same text also stands in for times and dates, which
    // is acceptable since the test looks at the state check and not at the outcome of the
    // operation.
    static UniqueBstr name = Text(L"Item");
    return name.get();
}

// Rows are grouped by the check they expect. An operation added to the object needs a row here, or
// its precondition goes untested by the walk below.
const Operation kOperations[] = {
    {"Feed", Check::Opened, [](TFiscalPrinterImpl& p) { return p.Feed(); }},
    {"Reset", Check::Opened, [](TFiscalPrinterImpl& p) { return p.Reset(); }},
    {"OpenDrawer", Check::Opened, [](TFiscalPrinterImpl& p) { return p.OpenDrawer(); }},
    {"DisplayLine", Check::Opened,
     [](TFiscalPrinterImpl& p) { return p.DisplayLine(Name(), 0, 0); }},
    {"ChangeCashierPassword", Check::Opened,
     [](TFiscalPrinterImpl& p) { return p.ChangeCashierPassword(1, 2, 3); }},
    {"ChangeProgPass", Check::Opened, [](TFiscalPrinterImpl& p) { return p.ChangeProgPass(1, 2); }},
    {"ChangeRepPass", Check::Opened, [](TFiscalPrinterImpl& p) { return p.ChangeRepPass(1, 2); }},
    {"PrintArtXReport", Check::Opened, [](TFiscalPrinterImpl& p) { return p.PrintArtXReport(0); }},
    {"ToggleOnlineMode", Check::Opened, [](TFiscalPrinterImpl& p) { return p.ToggleOnlineMode(); }},
    {"ToggleRecSumDisplay", Check::Opened,
     [](TFiscalPrinterImpl& p) { return p.ToggleRecSumDisplay(); }},
    {"BaudRate", Check::Opened, [](TFiscalPrinterImpl& p) { return p.put_BaudRate(9600); }},
    {"Time put", Check::Opened, [](TFiscalPrinterImpl& p) { return p.put_Time(Name()); }},
    {"Date put", Check::Opened, [](TFiscalPrinterImpl& p) { return p.put_Date(Name()); }},
    {"Time get", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         // The getters need somewhere to put their result, so their rows declare a local for it.
         // The value is dropped: the HRESULT and the stored code are what the test compares.
         UniqueBstr v;
         return p.get_Time(v.put());
     }},
    {"Date get", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         UniqueBstr v;
         return p.get_Date(v.put());
     }},
    {"CashSum", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         long v;
         return p.get_CashSum(&v);
     }},
    {"ZReportNumber", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         UniqueBstr v;
         return p.get_ZReportNumber(v.put());
     }},
    {"SerialNumber", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         UniqueBstr v;
         return p.get_SerialNumber(v.put());
     }},
    {"FiscalMode", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         VARIANT_BOOL v;
         return p.get_FiscalMode(&v);
     }},
    {"SalesRecOpened", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         VARIANT_BOOL v;
         return p.get_SalesRecOpened(&v);
     }},
    {"RefundRecOpened", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         VARIANT_BOOL v;
         return p.get_RefundRecOpened(&v);
     }},
    {"ZReportPrinted", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         VARIANT_BOOL v;
         return p.get_ZReportPrinted(&v);
     }},
    {"DrawerOpened", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         VARIANT_BOOL v;
         return p.get_DrawerOpened(&v);
     }},
    {"OnlineModeEnabled", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         VARIANT_BOOL v;
         return p.get_OnlineModeEnabled(&v);
     }},
    {"RecSumDisplayEnabled", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         VARIANT_BOOL v;
         return p.get_RecSumDisplayEnabled(&v);
     }},
    {"FiscalNumber", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         UniqueBstr v;
         return p.get_FiscalNumber(v.put());
     }},
    {"Version", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         UniqueBstr v;
         return p.get_Version(v.put());
     }},
    {"LastRecNumber", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         UniqueBstr v;
         return p.get_LastRecNumber(v.put());
     }},
    {"LastPayMoneyRecNumber", Check::Opened,
     [](TFiscalPrinterImpl& p) {
         UniqueBstr v;
         return p.get_LastPayMoneyRecNumber(v.put());
     }},
    {"BeginReceipt", Check::NoReceipt, [](TFiscalPrinterImpl& p) { return p.BeginReceipt(); }},
    {"BeginRefundReceipt", Check::NoReceipt,
     [](TFiscalPrinterImpl& p) { return p.BeginRefundReceipt(); }},
    {"PrintReceiptCopy", Check::NoReceipt,
     [](TFiscalPrinterImpl& p) { return p.PrintReceiptCopy(); }},
    {"CashIn", Check::NoReceipt, [](TFiscalPrinterImpl& p) { return p.CashIn(100); }},
    {"CashOut", Check::NoReceipt, [](TFiscalPrinterImpl& p) { return p.CashOut(100); }},
    {"PrintXReport", Check::NoReceipt, [](TFiscalPrinterImpl& p) { return p.PrintXReport(0); }},
    {"PrintZReport", Check::NoReceipt, [](TFiscalPrinterImpl& p) { return p.PrintZReport(0); }},
    {"PrintArtZReport", Check::NoReceipt,
     [](TFiscalPrinterImpl& p) { return p.PrintArtZReport(0); }},
    {"PrintZReportByDate", Check::NoReceipt,
     [](TFiscalPrinterImpl& p) { return p.PrintZReportByDate(Name(), Name(), 0, 0); }},
    {"PrintZReportByNum", Check::NoReceipt,
     [](TFiscalPrinterImpl& p) { return p.PrintZReportByNum(1, 2, 0); }},
    {"PrintVersion", Check::NoReceipt, [](TFiscalPrinterImpl& p) { return p.PrintVersion(); }},
    {"RegisterCashier", Check::NoReceipt,
     [](TFiscalPrinterImpl& p) { return p.RegisterCashier(1, 1, Name()); }},
    {"UnregisterCashier", Check::NoReceipt,
     [](TFiscalPrinterImpl& p) { return p.UnregisterCashier(1, 1); }},
    {"HeadText", Check::NoReceipt, [](TFiscalPrinterImpl& p) { return p.put_HeadText(Name()); }},
    {"BottomText", Check::NoReceipt,
     [](TFiscalPrinterImpl& p) { return p.put_BottomText(Name()); }},
    {"ToggleNonFiscPrinting", Check::NoReceipt,
     [](TFiscalPrinterImpl& p) { return p.ToggleNonFiscPrinting(); }},
    {"PrintSingleQuantity get", Check::NoReceipt,
     [](TFiscalPrinterImpl& p) {
         // This getter stands under NoReceipt, unlike the getters above, which need just an open
         // printer. Reading it inside a receipt is therefore expected to give eTavroRecOpened.
         VARIANT_BOOL v;
         return p.get_PrintSingleQuantity(&v);
     }},
    {"PrintSingleQuantity put", Check::NoReceipt,
     [](TFiscalPrinterImpl& p) { return p.put_PrintSingleQuantity(-1); }},
    {"SetComment", Check::Receipt, [](TFiscalPrinterImpl& p) { return p.SetComment(Name()); }},
    {"PrintDiscountEx", Check::Receipt,
     [](TFiscalPrinterImpl& p) { return p.PrintDiscountEx(0, 10, nullptr); }},
    {"Payment", Check::Receipt, [](TFiscalPrinterImpl& p) { return p.Payment(3, 100, nullptr); }},
    {"CancelReceipt", Check::Receipt, [](TFiscalPrinterImpl& p) { return p.CancelReceipt(); }},
    {"PrintRecItem", Check::Sales,
     [](TFiscalPrinterImpl& p) { return p.PrintRecItem(Name(), 1, 100, 0, 1, 1); }},
    {"PrintDiscount", Check::Sales,
     [](TFiscalPrinterImpl& p) { return p.PrintDiscount(Name(), 1, 10); }},
    {"PrintRecRefund", Check::Refund,
     [](TFiscalPrinterImpl& p) { return p.PrintRecRefund(Name(), 1, 100, 0, 1, 1); }},
};

// The states an object is put into before a call. Failure messages print the number, so 0 is
// Closed, 1 NoReceipt, 2 Sales and 3 Refund.
enum class Situation { Closed, NoReceipt, Sales, Refund };

// The error a check gives in a situation; 0 when it passes.
long Expected(Check check, Situation situation)
{
    const bool closed = situation == Situation::Closed, none = situation == Situation::NoReceipt,
               sales = situation == Situation::Sales, refund = situation == Situation::Refund;
    // The connection is checked before the receipt: on a closed printer even PrintRecItem or
    // CancelReceipt reports eTavroNotConnected, not eTavroRecNotOpened.
    if (closed) return eTavroNotConnected;
    switch (check) {
        case Check::Opened: return eTavroNoError;
        case Check::NoReceipt: return none ? eTavroNoError : eTavroRecOpened;
        case Check::Receipt: return none ? eTavroRecNotOpened : eTavroNoError;
        case Check::Sales:
            // An open receipt of the wrong kind has its own code. PrintRecItem gives
            // eTavroPayMoneyRec inside a refund receipt and eTavroRecNotOpened when there is no
            // receipt at all; the refund case below mirrors this with eTavroSalesRec.
            return sales ? eTavroNoError : refund ? eTavroPayMoneyRec : eTavroRecNotOpened;
        case Check::Refund:
            return refund ? eTavroNoError : sales ? eTavroSalesRec : eTavroRecNotOpened;
    }
    // The cases above return for all five checks. A check added without a case would land here,
    // and -1 would make its rows fail instead of passing as "no error".
    return -1;
}

TEST(Preconditions, EveryOperationChecksTheObjectsState)
{
    for (const Operation& op : kOperations) {
        for (Situation situation :
             {Situation::Closed, Situation::NoReceipt, Situation::Sales, Situation::Refund}) {
            // A new port and printer for each pair of operation and situation, so that no receipt
            // or error carries over. The port is declared first and so destroyed last, after the
            // printer built on it.
            FakeRegisterPort port;
            TFiscalPrinterImpl printer(port);
            if (situation != Situation::Closed) {
                ASSERT_EQ(printer.Open(1), S_OK);
            }
            if (situation == Situation::Sales) {
                ASSERT_EQ(printer.BeginReceipt(), S_OK);
            }
            if (situation == Situation::Refund) {
                ASSERT_EQ(printer.BeginRefundReceipt(), S_OK);
            }
            const TReceiptState before = printer.ReceiptState();
            // Open has its own exchanges with the register. Dropping them makes the request list
            // below speak for the operation alone.
            port.ClearRequests();

            const long expected = Expected(op.check, situation);
            const HRESULT hr = op.call(printer);
            const std::string where =
                std::string(op.name) + " in situation " + std::to_string(int(situation));
            if (expected != 0) {
                // A failed precondition must be free of side effects: S_FALSE with the exact code,
                // nothing sent, and the receipt state as it was.
                EXPECT_EQ(hr, S_FALSE) << where;
                EXPECT_EQ(printer.LastError(), expected) << where;
                EXPECT_TRUE(port.requests.empty()) << where;
                EXPECT_EQ(printer.ReceiptState(), before) << where;
            } else {
                // An operation that passes its check may still fail for other reasons, such as
                // "Item" given as a date. So success is not demanded, just that none of these
                // three state errors is the cause.
                EXPECT_NE(printer.LastError(), eTavroNotConnected) << where;
                EXPECT_NE(printer.LastError(), eTavroRecOpened) << where;
                EXPECT_NE(printer.LastError(), eTavroRecNotOpened) << where;
            }
        }
    }
}

} // namespace

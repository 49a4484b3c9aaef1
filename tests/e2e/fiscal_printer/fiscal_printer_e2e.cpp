// The fiscal printer object on a real serial port, for the end-to-end test
// against the register simulator:
//
//     fiscal_printer_e2e.exe --port N SCENARIO
//
// Each step prints one line "<step> hr=<HRESULT> code=<ErrorCode>" and,
// for reads, " value=<text>"; the message of a failed step follows as
// " message=<text>". Output is in the OEM code page, like a console's.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "FiscalPrinterImpl.h"
#include "UniqueBstr.h"

namespace {

// Plays one named scenario on a TFiscalPrinterImpl and prints a line for each step. main looks the
// name up in kScenarios and passes the function the printer, a Steps object and the port number;
// the function calls the printer and hands each HRESULT to Steps. Steps then asks the same printer
// for its error code and message, so a step must be reported before the next call is made. Nothing
// here judges the results: a failed step is printed and the scenario goes on, leaving the verdict
// to whoever reads the output.
std::string Oem(const wchar_t* text, UINT length)
{
    if (!text || length == 0) return std::string();
    // The first call only measures. The length is passed explicitly, so neither count includes a
    // terminating zero.
    const int bytes = ::WideCharToMultiByte(CP_OEMCP, 0, text, static_cast<int>(length), nullptr, 0,
                                            nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    // A failed measurement returns 0, and the result is then an empty string.
    if (bytes > 0)
        ::WideCharToMultiByte(CP_OEMCP, 0, text, static_cast<int>(length), &out[0], bytes, nullptr,
                              nullptr);
    return out;
}

// Makes a temporary BSTR for one call. It lives until the end of the full expression, so the
// pointer from get() holds while the printer uses it; storing that pointer for a later statement
// would leave it dangling.
UniqueBstr Arg(const wchar_t* text)
{
    return UniqueBstr::FromWide(text);
}

// Prints the outcome of calls on one printer, which it refers to but does not own; the printer
// must outlive it.
class Steps {
public:
    explicit Steps(TFiscalPrinterImpl& printer) : printer(printer) {}

    // The caller's argument list has already made the printer call by the time this body runs, so
    // the error code read here belongs to that step.
    void Run(const char* step, HRESULT hr, const std::string& value = std::string(),
             bool hasValue = false)
    {
        // Stays -1 if the getter writes nothing, and as that is not 0 the message is printed too.
        long code = -1;
        printer.get_ErrorCode(&code);
        std::printf("%s hr=0x%08lX code=%ld", step, static_cast<unsigned long>(hr), code);
        // A separate flag, because an empty value must still print as " value=".
        if (hasValue) std::printf(" value=%s", value.c_str());
        if (code != 0) {
            UniqueBstr message;
            printer.get_ErrorMessage(message.put());
            std::printf(" message=%s", Oem(message.get(), message.length()).c_str());
        }
        std::printf("\n");
        // Output to a pipe is held back in a buffer, so without the flush a reader would not see a
        // step until much later, and would lose it if the process died.
        std::fflush(stdout);
    }

    // Takes the getter as a member pointer, so that the call, the conversion and the report stay
    // in the right order. The value is printed even when the getter failed, and is then empty if
    // nothing was handed back.
    void Text(const char* step, HRESULT (STDMETHODCALLTYPE TFiscalPrinterImpl::*get)(BSTR*))
    {
        UniqueBstr value;
        const HRESULT hr = (printer.*get)(value.put());
        Run(step, hr, Oem(value.get(), value.length()), true);
    }

    // VARIANT_TRUE is -1, so a true flag prints as value=-1, not 1.
    void Flag(const char* step, HRESULT (STDMETHODCALLTYPE TFiscalPrinterImpl::*get)(VARIANT_BOOL*))
    {
        VARIANT_BOOL value = 0;
        const HRESULT hr = (printer.*get)(&value);
        Run(step, hr, std::to_string(value), true);
    }

    void Number(const char* step, HRESULT (STDMETHODCALLTYPE TFiscalPrinterImpl::*get)(long*))
    {
        // Also what is printed if a failing getter leaves it alone, so value=0 means little
        // without the hr and code beside it.
        long value = 0;
        const HRESULT hr = (printer.*get)(&value);
        Run(step, hr, std::to_string(value), true);
    }

private:
    TFiscalPrinterImpl& printer;
};

using Scenario = std::function<void(TFiscalPrinterImpl&, Steps&, long port)>;

void OpenStep(TFiscalPrinterImpl& p, Steps& s, long port)
{
    s.Run("Open", p.Open(port));
}

// The keys are the names given on the command line and the step names appear in the output, so a
// script that reads them depends on both.
const std::map<std::string, Scenario> kScenarios = {
    // Leaves a sales receipt open on the register and the port closed by
    // the object's destruction, as a crashed till would.
    {"leave-open",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         s.Run("BeginReceipt", p.BeginReceipt());
         s.Run("PrintRecItem", p.PrintRecItem(Arg(L"Хлеб").get(), 0, 4500, 0, 1, 7));
     }},
    {"open",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         s.Flag("IsOpened", &TFiscalPrinterImpl::get_IsOpened);
         s.Flag("SalesRecOpened", &TFiscalPrinterImpl::get_SalesRecOpened);
         s.Text("Version", &TFiscalPrinterImpl::get_Version);
         s.Text("SerialNumber", &TFiscalPrinterImpl::get_SerialNumber);
         s.Text("FiscalNumber", &TFiscalPrinterImpl::get_FiscalNumber);
         s.Flag("FiscalMode", &TFiscalPrinterImpl::get_FiscalMode);
         // The second open comes while the first is still in force, to show what the object
         // answers then.
         s.Run("OpenAgain", p.Open(port));
         s.Run("Close", p.Close());
         s.Number("StatusAfterClose", &TFiscalPrinterImpl::get_Status);
     }},
    {"sales",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         s.Run("BeginReceipt", p.BeginReceipt());
         s.Run("PrintRecItem", p.PrintRecItem(Arg(L"Молоко").get(), 0, 8990, 0, 2, 11));
         s.Run("PrintRecItemPartial", p.PrintRecItem(Arg(L"Сыр").get(), 1, 50000, -1, 250, 12));
         s.Run("PrintDiscount", p.PrintDiscount(Arg(L"Скидка").get(), 0, 990));
         s.Run("SetComment", p.SetComment(Arg(L"Спасибо").get()));
         // Pays in two parts and reads the receipt flag after each, to show at which payment the
         // receipt stops being open.
         s.Run("PaymentPart", p.Payment(0, 10000, nullptr));
         s.Flag("SalesRecOpenedAfterPart", &TFiscalPrinterImpl::get_SalesRecOpened);
         s.Run("PaymentRest", p.Payment(3, 0, nullptr));
         s.Flag("SalesRecOpened", &TFiscalPrinterImpl::get_SalesRecOpened);
         s.Text("LastRecNumber", &TFiscalPrinterImpl::get_LastRecNumber);
         s.Run("PrintReceiptCopy", p.PrintReceiptCopy());
     }},
    {"refund",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         s.Run("CashIn", p.CashIn(100000));
         s.Run("BeginRefundReceipt", p.BeginRefundReceipt());
         // A sale line is tried inside a refund receipt, before the proper refund line.
         s.Run("PrintRecItemInRefund", p.PrintRecItem(Arg(L"X").get(), 0, 100, 0, 1, 1));
         s.Run("PrintRecRefund", p.PrintRecRefund(Arg(L"Молоко").get(), 0, 8990, 0, 1, 11));
         s.Flag("RefundRecOpened", &TFiscalPrinterImpl::get_RefundRecOpened);
         s.Run("Payment", p.Payment(3, 0, nullptr));
         s.Flag("RefundRecOpenedAfter", &TFiscalPrinterImpl::get_RefundRecOpened);
         s.Text("LastPayMoneyRecNumber", &TFiscalPrinterImpl::get_LastPayMoneyRecNumber);
     }},
    // A card payment above the total, then the rest in cash; the python side
    // makes the register garble or flag its answers to the payments.
    {"pay-refused",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         s.Run("BeginReceipt", p.BeginReceipt());
         s.Run("PrintRecItem", p.PrintRecItem(Arg(L"Хлеб").get(), 0, 4500, 0, 1, 7));
         // 5000 against a single item of 4500. The flag is read afterwards to show whether the
         // object still takes the receipt for open.
         s.Run("PaymentCard", p.Payment(0, 5000, nullptr));
         s.Flag("SalesRecOpenedAfterCard", &TFiscalPrinterImpl::get_SalesRecOpened);
         s.Run("PaymentCash", p.Payment(3, 0, nullptr));
         s.Flag("SalesRecOpened", &TFiscalPrinterImpl::get_SalesRecOpened);
         s.Run("BeginReceiptAgain", p.BeginReceipt());
     }},
    {"cancel",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         s.Run("BeginReceipt", p.BeginReceipt());
         s.Run("PrintRecItem", p.PrintRecItem(Arg(L"A").get(), 0, 100, 0, 1, 1));
         // Cash in is tried while a receipt is open, and the cancel is repeated once there is
         // nothing left to cancel.
         s.Run("CashInInReceipt", p.CashIn(100));
         s.Run("CancelReceipt", p.CancelReceipt());
         s.Run("CancelAgain", p.CancelReceipt());
     }},
    {"cash",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         // Read first because the register may already hold money: 10000 in and 2500 out should
         // leave it 7500 higher.
         s.Number("CashSumBefore", &TFiscalPrinterImpl::get_CashSum);
         s.Run("CashIn", p.CashIn(10000));
         s.Run("CashOut", p.CashOut(2500));
         s.Number("CashSum", &TFiscalPrinterImpl::get_CashSum);
         s.Run("CashOutTooMuch", p.CashOut(1000000));
         // Shows whether the oversized cash out changed the sum.
         s.Number("CashSumAfter", &TFiscalPrinterImpl::get_CashSum);
         s.Flag("DrawerOpenedBefore", &TFiscalPrinterImpl::get_DrawerOpened);
         s.Run("OpenDrawer", p.OpenDrawer());
         s.Flag("DrawerOpened", &TFiscalPrinterImpl::get_DrawerOpened);
     }},
    {"reports",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         // One paid receipt first, so that the reports have a sale to show.
         s.Run("BeginReceipt", p.BeginReceipt());
         s.Run("PrintRecItem", p.PrintRecItem(Arg(L"A").get(), 0, 100, 0, 1, 1));
         s.Run("PaymentRest", p.Payment(3, 0, nullptr));
         // Read before and after the Z report, so the two can be compared without knowing the
         // register's starting number.
         s.Text("ZReportNumberBefore", &TFiscalPrinterImpl::get_ZReportNumber);
         s.Run("PrintXReport", p.PrintXReport(0));
         s.Run("PrintArtXReport", p.PrintArtXReport(0));
         s.Run("PrintZReport", p.PrintZReport(0));
         s.Flag("ZReportPrinted", &TFiscalPrinterImpl::get_ZReportPrinted);
         s.Text("ZReportNumber", &TFiscalPrinterImpl::get_ZReportNumber);
         s.Run("PrintArtZReport", p.PrintArtZReport(0));
         s.Run("PrintZReportByNum", p.PrintZReportByNum(1, 1, 0));
         // The dates are day, month and year: 31122099 is 31 December 2099, a range wide enough
         // for the register's current date. The two calls differ only in the last argument.
         s.Run("PrintZReportByDate",
               p.PrintZReportByDate(Arg(L"01012020").get(), Arg(L"31122099").get(), 0, 1));
         s.Run("PrintZReportByDateFull",
               p.PrintZReportByDate(Arg(L"01012020").get(), Arg(L"31122099").get(), 0, 0));
         s.Run("PrintVersion", p.PrintVersion());
     }},
    {"passwords",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         // The steps build on each other. 0x55 is tried while the password is still 0, then 0 is
         // changed to 0xA5, so 0x11 is wrong as the old password in the last change.
         s.Run("PrintXReportWrongPass", p.PrintXReport(0x55));
         s.Run("ChangeRepPass", p.ChangeRepPass(0, 0xA5));
         s.Run("PrintXReportNewPass", p.PrintXReport(0xA5));
         s.Run("ChangeRepPassWrongOld", p.ChangeRepPass(0x11, 0));
         s.Run("RegisterCashier", p.RegisterCashier(3, 7, Arg(L"Иванова").get()));
         s.Run("ChangeCashierPassword", p.ChangeCashierPassword(3, 7, 9));
         // Uses 9, the password set one step before, not the 7 given at registration.
         s.Run("UnregisterCashier", p.UnregisterCashier(3, 9));
     }},
    {"texts",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         // 37 characters is one more than the 36 tried below, which puts the two calls on either
         // side of the length limit.
         s.Run("HeadText37", p.put_HeadText(Arg(std::wstring(37, L'Ш').c_str()).get()));
         s.Run("BottomText37", p.put_BottomText(Arg(std::wstring(37, L'x').c_str()).get()));
         s.Run("HeadText36", p.put_HeadText(Arg(std::wstring(36, L'Ш').c_str()).get()));
         s.Run("BottomText", p.put_BottomText(Arg(L"Приходите ещё").get()));
         s.Run("DisplayLine", p.DisplayLine(Arg(L"ИТОГО").get(), 0, -1));
         s.Run("DisplayHeader", p.DisplayLine(Arg(L"Добро пожаловать в наш магазин").get(), -1, 0));
         s.Run("Feed", p.Feed());
     }},
    {"toggles",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         s.Text("Version", &TFiscalPrinterImpl::get_Version);
         // A toggle only flips the state, so the flag is read on both sides of it; the result
         // alone would not tell which way it went.
         s.Flag("OnlineModeEnabled", &TFiscalPrinterImpl::get_OnlineModeEnabled);
         s.Run("ToggleOnlineMode", p.ToggleOnlineMode());
         s.Flag("OnlineModeEnabledAfter", &TFiscalPrinterImpl::get_OnlineModeEnabled);
         s.Flag("RecSumDisplayEnabled", &TFiscalPrinterImpl::get_RecSumDisplayEnabled);
         s.Run("ToggleRecSumDisplay", p.ToggleRecSumDisplay());
         s.Flag("RecSumDisplayEnabledAfter", &TFiscalPrinterImpl::get_RecSumDisplayEnabled);
         s.Run("ToggleNonFiscPrinting", p.ToggleNonFiscPrinting());
         // The second call undoes the first, so the register ends as it began.
         s.Run("ToggleNonFiscPrintingBack", p.ToggleNonFiscPrinting());
     }},
    {"clock",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         s.Text("Date", &TFiscalPrinterImpl::get_Date);
         s.Text("Time", &TFiscalPrinterImpl::get_Time);
         // 15 August 2031, then 10:15:00. The time read back may have moved on by some seconds, so
         // it need not equal the text that was set.
         s.Run("SetDate", p.put_Date(Arg(L"15082031").get()));
         s.Run("SetTime", p.put_Time(Arg(L"101500").get()));
         s.Text("DateAfter", &TFiscalPrinterImpl::get_Date);
         s.Text("TimeAfter", &TFiscalPrinterImpl::get_Time);
         // Hour 25, minute 61 and second 99 are each out of range.
         s.Run("SetTimeImpossible", p.put_Time(Arg(L"256199").get()));
     }},
    // A port without a device, or a register that does not answer.
    {"absent",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         s.Flag("IsOpened", &TFiscalPrinterImpl::get_IsOpened);
     }},
    {"baud",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         s.Run("BaudRate19200", p.put_BaudRate(19200));
         s.Run("Feed", p.Feed());
         s.Run("BaudRate14400", p.put_BaudRate(14400));
         s.Run("Close", p.Close());
         // The register was switched to 19200 before the close, so the port must be opened at that
         // speed to be understood.
         s.Run("OpenAt19200", p.OpenEx(port, 19200));
         s.Run("BaudRate9600", p.put_BaudRate(9600));
         s.Run("FeedAt9600", p.Feed());
     }},
    // The register stops answering in the middle of a receipt and comes
    // back; the python side silences it when "ready" appears.
    {"silent",
     [](TFiscalPrinterImpl& p, Steps& s, long port) {
         OpenStep(p, s, port);
         s.Run("BeginReceipt", p.BeginReceipt());
         s.Run("PrintRecItem", p.PrintRecItem(Arg(L"A").get(), 0, 100, 0, 1, 1));
         // Printed outside Steps, so it needs its own flush; otherwise both sides would wait for
         // each other.
         std::printf("ready\n");
         std::fflush(stdout);
         char line[16];
         // Waits for a line from the other side, first when the register is silent and later when
         // it is back. End of input ends the scenario. The line must fit 15 characters with its
         // newline, or the rest would satisfy the second wait too early.
         if (!std::fgets(line, sizeof line, stdin)) return;
         s.Run("PrintRecItemSilent", p.PrintRecItem(Arg(L"B").get(), 0, 100, 0, 1, 2));
         s.Flag("SalesRecOpened", &TFiscalPrinterImpl::get_SalesRecOpened);
         if (!std::fgets(line, sizeof line, stdin)) return;
         s.Run("Reset", p.Reset());
         s.Flag("SalesRecOpenedAfterReset", &TFiscalPrinterImpl::get_SalesRecOpened);
         s.Run("BeginReceiptAgain", p.BeginReceipt());
     }},
};

} // namespace

// Returns 2 for a bad command line or an unknown scenario and 0 otherwise, even if steps failed,
// so the exit code says nothing about the printer.
int main(int argc, char** argv)
{
    if (argc != 4 || std::strcmp(argv[1], "--port") != 0) {
        std::fprintf(stderr, "usage: fiscal_printer_e2e --port N SCENARIO\n");
        return 2;
    }
    // Text that is not a number becomes 0 and is passed on as the port.
    const long port = std::strtol(argv[2], nullptr, 10);
    const auto scenario = kScenarios.find(argv[3]);
    if (scenario == kScenarios.end()) {
        std::fprintf(stderr, "unknown scenario %s\n", argv[3]);
        return 2;
    }
    // Created only after the arguments are checked. It is destroyed when main returns, which
    // closes a port the scenario left open.
    TFiscalPrinterImpl printer;
    Steps steps(printer);
    scenario->second(printer, steps, port);
    return 0;
}

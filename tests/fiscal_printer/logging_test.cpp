// The object's own lines in the exchange log: its connection calls, and each
// failure with the code and message the client saw.
#include <functional>
#include <string>
#include <vector>

#include "PrinterFixture.h"
#include "TavroLog.h"

namespace {

std::vector<std::string> g_lines;

void Collect(const std::string& line)
{
    g_lines.push_back(line);
}

// Events of the collected lines: what follows "COMn SPEED ".
std::vector<std::string> Events()
{
    std::vector<std::string> events;
    for (const std::string& line : g_lines) {
        const std::size_t com = line.find(" COM");
        const std::size_t speed = line.find(' ', com + 1);
        const std::size_t event = line.find(' ', speed + 1);
        events.push_back(event == std::string::npos ? line : line.substr(event + 1));
    }
    return events;
}

bool HasEvent(const std::string& wanted)
{
    for (const std::string& event : Events())
        if (event == wanted) return true;
    return false;
}

class TracedPrinter : public PrinterTest {
protected:
    void SetUp() override
    {
        g_lines.clear();
        TavroLog::SetTraceSink(Collect);
    }
    void TearDown() override { TavroLog::SetTraceSink(nullptr); }
};

} // namespace

TEST_F(TracedPrinter, ConnectionCallsAndTheirExchangesInOrder)
{
    ASSERT_EQ(S_OK, printer.OpenEx(4, 19200));
    ASSERT_EQ(S_OK, printer.Reset());
    ASSERT_EQ(S_OK, printer.Close());
    ASSERT_EQ(S_OK, printer.Open(2));
    const std::vector<std::string> events = Events();
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ("call=OpenEx port=4 baud=19200", events[0]);
    // The first line of a port says what it is.
    EXPECT_EQ("port COM4 serial 19200", events[1]);
    EXPECT_EQ("OpenPort result=drOk", events[2]);
    EXPECT_EQ(0u, events[3].find("exchange cmd=00 name=GetStatus ")) << events[3];
    EXPECT_TRUE(HasEvent("call=Reset"));
    EXPECT_TRUE(HasEvent("call=Close"));
    EXPECT_TRUE(HasEvent("ClosePort result=drOk"));
    EXPECT_TRUE(HasEvent("call=Open port=2 baud=9600"));
    // The port and speed head the lines of the connection.
    EXPECT_NE(std::string::npos, g_lines[3].find(" COM4 19200 exchange ")) << g_lines[3];
}

TEST_F(TracedPrinter, EveryFailureWithTheCodeAndMessageTheClientSaw)
{
    struct Case {
        const char* what;
        std::function<HRESULT(TFiscalPrinterImpl&)> call;
        const char* line;
    } cases[] = {
        {"not connected", [](TFiscalPrinterImpl& p) { return p.Feed(); },
         "failure code=2 message=\"Не установлена связь с фискальным регистратором.\""},
        // What the port layer knows of a port that did not open goes on
        // the line, before the message.
        {"port refused with a reason",
         [](TFiscalPrinterImpl&) {
             static FakeRegisterPort refusing;
             refusing.refuseOpen = true;
             refusing.openFailureText = "COM9 is mapped to 10.0.0.1:4001: refused";
             TFiscalPrinterImpl other(refusing);
             const HRESULT hr = other.Open(9);
             long code = 0;
             other.get_ErrorCode(&code);
             return code == 4 ? hr : S_OK;
         },
         "failure code=4 reason=\"COM9 is mapped to 10.0.0.1:4001: refused\" message=\"Не удалось "
         "открыть порт.\""},
        {"no receipt open",
         [](TFiscalPrinterImpl& p) {
             p.Open(1);
             const UniqueBstr name = Text(L"Хлеб");
             return p.PrintRecItem(name.get(), 1, 100, VARIANT_FALSE, 1, 0);
         },
         "failure code=24 message=\"Чек не открыт.\""},
    };
    for (const Case& c : cases) {
        g_lines.clear();
        EXPECT_EQ(S_FALSE, c.call(printer)) << c.what;
        long code = 0;
        printer.get_ErrorCode(&code);
        EXPECT_TRUE(HasEvent(c.line)) << c.what << ": code " << code << ", last line "
                                      << (g_lines.empty() ? "none" : g_lines.back());
    }
    // A call that succeeds leaves no failure line.
    g_lines.clear();
    ASSERT_EQ(S_OK, printer.Feed());
    for (const std::string& event : Events()) EXPECT_NE(0u, event.find("failure")) << event;
}

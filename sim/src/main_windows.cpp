// tavro-sim.exe: the register simulator's program on Windows: options, the
// COM port, the serving loop on the line and the control pipe beside it.
// The tape goes to the console in the console's code page.
#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "com_port.h"
#include "console_text.h"
#include "frame_log.h"
#include "options.h"
#include "pipe_control.h"
#include "serving.h"
#include "tcp_line.h"

using namespace tavro_sim;

namespace {

std::atomic<bool> g_stop{false};

BOOL WINAPI OnConsoleEvent(DWORD)
{
    g_stop = true;
    // Closing the console window gives a few seconds before the process
    // ends; the loop sees the request within its wait.
    Sleep(300);
    return TRUE;
}

int Fail(const std::string& why)
{
    ConsoleLine(ConsoleStream::Error, "tavro-sim: " + why);
    return 2;
}

// The command line in UTF-8: the ANSI argv cannot carry every character of
// a firmware text or a path.
std::vector<std::string> Arguments()
{
    std::vector<std::string> out;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return out;
    for (int i = 0; i < count; ++i) out.push_back(Utf8OfWide(wide[i]));
    LocalFree(wide);
    return out;
}

int Ask(const std::vector<std::string>& args)
{
    if (args.size() < 4) return Fail("--ask wants a pipe name and a command (see --help)");
    std::string command;
    for (std::size_t i = 3; i < args.size(); ++i) command += (i > 3 ? " " : "") + args[i];
    std::string answer, why;
    if (!AskControl(args[2], command, answer, why)) return Fail(why);
    ConsoleLine(ConsoleStream::Out, answer);
    return answer.rfind("ok", 0) == 0 ? 0 : 1;
}

} // namespace

int main()
{
    std::vector<std::string> args = Arguments();
    if (args.size() >= 2 && args[1] == "--ask") return Ask(args);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    Options o;
    std::string why;
    if (!ParseOptions(static_cast<int>(argv.size()), argv.data(), o, why)) return Fail(why);
    ClockFromEnvironment(o);
    if (o.help) {
        std::string help = HelpText();
        for (std::size_t at = 0; at < help.size();) {
            std::size_t nl = help.find('\n', at);
            if (nl == std::string::npos) nl = help.size();
            ConsoleLine(ConsoleStream::Out, help.substr(at, nl - at));
            at = nl + 1;
        }
        return 0;
    }
    if (o.version) {
        ConsoleLine(ConsoleStream::Out, "tavro-sim 1.0");
        return 0;
    }
    if (o.port == 0 && o.tcp.empty())
        return Fail(
            "--port N names the COM port to serve, --tcp [HOST:]PORT a TCP port (see --help)");
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);

    Tape tape;
    if (!o.tape.empty() && !tape.OpenFile(o.tape)) return Fail("cannot write the tape " + o.tape);
    if (!o.quiet)
        tape.EchoWith([](const std::string& line) { ConsoleLine(ConsoleStream::Out, line); });
    FrameLog frameLog;
    if (!o.frames.empty() && !frameLog.Open(o.frames))
        return Fail("cannot write the frame record " + o.frames);

    Register reg(o.reg, tape);
    FaultSet faults;
    if (!PrepareRegister(o, reg, faults, why)) return Fail(why);
    SharedRegister shared{reg, faults, {}, {}, {}};
    shared.statePath = o.state;
    // The line speed is the register's own, kept in its memory.
    const std::uint32_t baud = reg.State().baud;

    ComPort port;
    if (o.port != 0 && !port.Open(o.port, baud, why)) return Fail(why);
    TcpLine tcp;
    if (!o.tcp.empty() && !tcp.Listen(o.tcp, why)) return Fail(why);
    tcp.SetSpeed(baud);
    PipeControlServer control;
    if (!o.control.empty() && !control.Listen(o.control, why)) return Fail(why);

    if (!o.tcp.empty())
        ConsoleLine(ConsoleStream::Out,
                    "tavro-sim: listening on " + tcp.Address() + " (tcp, one client at a time)");
    std::string ready = "tavro-sim: ready on " + (o.port != 0 ? port.Name() : tcp.Address());
    if (control.Active()) ready += ", control pipe " + control.Path();
    ConsoleLine(ConsoleStream::Out, ready + RegisterSummary(reg, baud));

    std::thread controlThread;
    if (control.Active()) {
        ControlHandler handler = MakeControlHandler(shared, g_stop);
        controlThread = std::thread([&control, handler] { control.Run(handler, g_stop); });
    }
    const ServeSettings settings = ServeSettingsOf(o);
    // The network line is served beside the COM port, on the same register,
    // or alone.
    std::thread tcpThread;
    std::string tcpWhy;
    bool served = true;
    if (!o.tcp.empty() && o.port != 0)
        tcpThread = std::thread([&] {
            if (!ServeLine(tcp, shared, frameLog, settings, g_stop, tcpWhy)) g_stop = true;
        });
    if (o.port != 0)
        served = ServeLine(port, shared, frameLog, settings, g_stop, why);
    else
        served = ServeLine(tcp, shared, frameLog, settings, g_stop, why);
    g_stop = true;
    if (tcpThread.joinable()) tcpThread.join();
    if (controlThread.joinable()) controlThread.join();
    if (shared.poweredOff) {
        ConsoleLine(ConsoleStream::Error,
                    "tavro-sim: power cut: the last request was carried out and not answered" +
                        (o.state.empty() ? std::string() : "; the state is kept in " + o.state));
        return 3;
    }
    if (!served) return Fail(why);
    ConsoleLine(ConsoleStream::Error, "tavro-sim: stopped");
    return 0;
}

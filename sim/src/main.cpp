// tavro-sim: the register simulator's program on Linux: options, the pty,
// the serving loop on the line and the control socket beside it.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "control.h"
#include "frame_log.h"
#include "options.h"
#include "pty.h"
#include "serving.h"
#include "tcp_line.h"

using namespace tavro_sim;

namespace {

std::atomic<bool> g_stop{false};

// The handler does no more than set an atomic flag; the serving loops and the control thread are
// handed that flag, and the actual shutdown happens in main.
void OnSignal(int)
{
    g_stop = true;
}

void InstallSignals()
{
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: poll and sleeps return at once
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // A client that closes its connection during an answer would otherwise kill the process; with
    // SIGPIPE ignored the write just returns an error.
    signal(SIGPIPE, SIG_IGN);
}

int Fail(const std::string& why)
{
    std::fprintf(stderr, "tavro-sim: %s\n", why.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    std::string why;
    if (!ParseOptions(argc, argv, o, why)) return Fail(why);
    ClockFromEnvironment(o);
    // Checked only after the whole command line has parsed, so --help beside a bad option still
    // ends in the error.
    if (o.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::puts("tavro-sim 1.0");
        return 0;
    }
    InstallSignals();

    Tape tape;
    if (!o.tape.empty() && !tape.OpenFile(o.tape))
        return Fail("cannot write the tape " + o.tape + ": " + std::strerror(errno));
    if (!o.quiet) tape.EchoTo(stdout);
    FrameLog frameLog;
    if (!o.frames.empty() && !frameLog.Open(o.frames))
        return Fail("cannot write the frame record " + o.frames + ": " + std::strerror(errno));

    Register reg(o.reg, tape);
    FaultSet faults;
    if (!PrepareRegister(o, reg, faults, why)) return Fail(why);
    SharedRegister shared{reg, faults, {}, {}, {}};
    shared.statePath = o.state;
    // The line speed is the register's own, kept in its memory.
    const std::uint32_t baud = reg.State().baud;

    Pty pty;
    if (!pty.Open(baud, why)) return Fail(why);
    Link link;
    if (!o.link.empty() && !link.Create(o.link, pty.SlaveName(), o.forceLink, why))
        return Fail(why);
    ControlServer control;
    if (!o.control.empty() && !control.Listen(o.control, why)) return Fail(why);
    TcpLine tcp;
    if (!o.tcp.empty() && !tcp.Listen(o.tcp, why)) return Fail(why);
    tcp.SetSpeed(baud);

    if (!o.tcp.empty())
        std::printf("tavro-sim: listening on %s (tcp, one client at a time)\n",
                    tcp.Address().c_str());

    std::printf("tavro-sim: ready on %s", pty.SlaveName().c_str());
    if (!link.Path().empty()) std::printf(" linked as %s", link.Path().c_str());
    std::printf("%s\n", RegisterSummary(reg, baud).c_str());
    // Into a pipe or file stdout is block-buffered, so without the flush a script waiting for the
    // ready line could wait forever.
    std::fflush(stdout);

    // Every early return for a failed start comes before this point, because destroying a
    // std::thread that is still joinable terminates the process.
    std::thread controlThread;
    if (control.Active()) {
        ControlHandler handler = MakeControlHandler(shared, g_stop);
        // The handler is copied since it dies with this block, while control is captured by
        // reference and outlives the join below.
        controlThread = std::thread([&control, handler] { control.Run(handler, g_stop); });
    }
    const ServeSettings settings = ServeSettingsOf(o);
    // The network line is served beside the pty, on the same register.
    std::thread tcpThread;
    // The TCP thread gets its own reason string, because the pty loop on the main thread may write
    // why at the same time.
    std::string tcpWhy;
    if (!o.tcp.empty())
        tcpThread = std::thread([&] {
            if (!ServeLine(tcp, shared, frameLog, settings, g_stop, tcpWhy)) g_stop = true;
        });
    bool served = ServeLine(pty, shared, frameLog, settings, g_stop, why);
    // The pty loop can also end by failing, with no signal received; setting the flag here lets
    // the other threads finish so that the joins return.
    g_stop = true;
    if (tcpThread.joinable()) tcpThread.join();
    if (controlThread.joinable()) controlThread.join();
    // Read after the joins, when no other thread can still change it, and before served, so a
    // power cut gives exit code 3 whatever the pty loop returned.
    if (shared.poweredOff) {
        std::fprintf(stderr,
                     "tavro-sim: power cut: the last request was carried out and not "
                     "answered%s\n",
                     o.state.empty() ? "" : ("; the state is kept in " + o.state).c_str());
        return 3;
    }
    if (!served) return Fail(why);
    std::fprintf(stderr, "tavro-sim: stopped\n");
    return 0;
}

// tavro-sim: the register simulator's program: options, the pty, the poll
// loop over the line and the control channel.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "control.h"
#include "control_commands.h"
#include "frame_log.h"
#include "line_writer.h"
#include "oem866.h"
#include "options.h"
#include "pty.h"
#include "session.h"

using namespace tavro_sim;

namespace {

std::atomic<bool> g_stop{false};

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
    signal(SIGPIPE, SIG_IGN);
}

int Fail(const std::string& why)
{
    std::fprintf(stderr, "tavro-sim: %s\n", why.c_str());
    return 2;
}

bool ApplyClock(const Options& o, Register& reg, std::string& why)
{
    if (o.date.empty() && o.time.empty()) return true;
    std::tm t = reg.Now();
    if (!o.date.empty()) {
        int d, m, y;
        char tail;
        if (std::sscanf(o.date.c_str(), "%d.%d.%d%c", &d, &m, &y, &tail) != 3 || d < 1 || d > 31 ||
            m < 1 || m > 12 || y < 2000 || y > 2099)
            return why = "--date wants DD.MM.YYYY (2000-2099): " + o.date, false;
        t.tm_mday = d, t.tm_mon = m - 1, t.tm_year = y - 1900;
    }
    if (!o.time.empty()) {
        int h, mi, s;
        char tail;
        if (std::sscanf(o.time.c_str(), "%d:%d:%d%c", &h, &mi, &s, &tail) != 3 || h < 0 || h > 23 ||
            mi < 0 || mi > 59 || s < 0 || s > 59)
            return why = "--time wants HH:MM:SS: " + o.time, false;
        t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    }
    reg.SetClock(t);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    std::string why;
    if (!ParseOptions(argc, argv, o, why)) return Fail(why);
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
    reg.State().cash = o.cash;
    reg.State().baud = o.baud;
    if (!ApplyClock(o, reg, why)) return Fail(why);
    FaultSet faults;
    for (const std::string& spec : o.faults) {
        FaultRule rule;
        ParseFault(spec, rule, why);
        faults.Add(rule);
    }

    Pty pty;
    if (!pty.Open(o.baud, why)) return Fail(why);
    Link link;
    if (!o.link.empty() && !link.Create(o.link, pty.SlaveName(), o.forceLink, why))
        return Fail(why);
    ControlServer control;
    if (!o.control.empty() && !control.Listen(o.control, why)) return Fail(why);

    Session session(reg, faults, o.synIntervalMs);
    LineWriter writer(pty.Master(), o.pace, g_stop);
    RequestReader reader;
    const auto started = std::chrono::steady_clock::now();
    bool quit = false;

    auto handle = [&](const ReceivedFrame& frame) {
        Outcome outcome = session.OnFrame(frame);
        double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        frameLog.Write(FrameLogLine(t, frame, outcome, pty.Speed()));
        if (!writer.Send(outcome.chunks))
            std::fprintf(stderr, "tavro-sim: nobody reads the line; answer dropped\n");
        if (outcome.newBaud) {
            pty.Drain();
            if (!pty.SetSpeed(outcome.newBaud))
                std::fprintf(stderr, "tavro-sim: cannot switch the line speed\n");
        }
    };

    std::printf("tavro-sim: ready on %s", pty.SlaveName().c_str());
    if (!link.Path().empty()) std::printf(" linked as %s", link.Path().c_str());
    Bytes fw = reg.State().firmware;
    fw.erase(std::find(fw.begin(), fw.end(), 0), fw.end());
    std::printf(" (firmware %s, protocol level %d, %u baud)\n",
                reg.State().firmwareInStatus ? OemToUtf8(fw).c_str() : "none", reg.State().level,
                o.baud);
    std::fflush(stdout);

    while (!g_stop && !quit) {
        std::vector<pollfd> fds{{pty.Master(), POLLIN, 0}};
        control.AddToPoll(fds);
        // A frame left half-way is recorded once the line has been quiet a while.
        int rc = poll(fds.data(), fds.size(), reader.Pending() ? 500 : 1000);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return Fail(std::string("poll: ") + std::strerror(errno));
        }
        if (rc == 0) {
            if (auto frame = reader.Flush()) handle(*frame);
            continue;
        }
        if (fds[0].revents & POLLIN) {
            std::uint8_t buf[4096];
            ssize_t n = read(pty.Master(), buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i)
                if (auto frame = reader.Feed(buf[i])) handle(*frame);
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Not expected while the slave is held open; do not spin on it.
            usleep(100000);
        }
        control.ServeReady(fds, [&](const std::string& line) {
            return RunControlCommand(line, reg, faults, quit);
        });
    }
    std::fprintf(stderr, "tavro-sim: stopped\n");
    return 0;
}

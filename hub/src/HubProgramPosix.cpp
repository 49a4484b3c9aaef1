#include "HubProgram.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "HubLog.h"

extern char** environ;

namespace TavroHub {

const char* UsageText()
{
    return "usage: tavro-hub [--config FILE] [--check | --console | --console-url | "
           "--repair-journal]\n"
           "       tavro-hub --list-routes\n";
}

const char* OptionsText()
{
    return "\n"
           "  --config FILE   the configuration (default /etc/tavro/hub.json);\n"
           "                  alone: serve in the foreground until SIGTERM or SIGINT (Ctrl+C),\n"
           "                  as systemd runs it\n"
           "  --check         check the configuration only, exit 0 when it is good\n"
           "  --console       open the technician's console of the configured address in the\n"
           "                  browser (xdg-open)\n"
           "  --console-url   print that address\n"
           "  --repair-journal  keep a damaged journal aside, rebuild what can be read and say\n"
           "                  what became of each key (the hub stopped)\n"
           "  --list-routes   print the routes the hub serves\n"
           "  --help          this text\n"
           "\n"
           "The log goes to standard error, a line per event; under systemd with journald's\n"
           "priority prefixes and without a time of its own. A bad configuration exits 2\n"
           "naming the key; see docs/hub.md.\n";
}

std::string DefaultConfigPath()
{
    return "/etc/tavro/hub.json";
}

void ShowRefusedConfiguration(const std::string&, bool) {}

int OpenConsole(const std::string& url)
{
    std::printf("tavro-hub: opening %s\n", url.c_str());
    std::fflush(stdout);
    char program[] = "xdg-open";
    std::string target = url;
    char* argv[] = {program, &target[0], nullptr};
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) == 0 &&
        waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return 0;
    std::fprintf(stderr, "tavro-hub: cannot start a browser; open %s by hand\n", url.c_str());
    return 1;
}

int ServeHub(HubContext& hub, bool service)
{
    if (service) {
        std::fprintf(stderr, "tavro-hub: --service is for the Windows service control manager; "
                             "under systemd the hub serves in the foreground (tavro-hub --config "
                             "FILE)\n");
        return 2;
    }
    // The stop signals wait for one thread of their own: blocked here,
    // before any other thread starts, so that every thread inherits the
    // mask and none is interrupted in the middle of a register's exchange.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // A client gone before its answer is an error of that send, not the
    // end of the process.
    signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> signalled{false};
    std::thread watcher([stops, &signalled] {
        int received = 0;
        if (sigwait(&stops, &received) != 0) return;
        signalled = true;
        if (received == SIGTERM || received == SIGINT) {
            HubLog(HubLogLevel::Info, std::string("tavro-hub: ") +
                                          (received == SIGTERM ? "SIGTERM" : "SIGINT") +
                                          ": stopping");
            StopServing();
        }
    });
    std::string error;
    const bool served = RunHub(hub, error);
    // A hub that stopped by itself still has its watcher waiting: this
    // signal, blocked there too, ends its wait.
    if (!signalled) pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    if (!served) {
        HubLog(HubLogLevel::Error, "tavro-hub: " + error);
        return 1;
    }
    HubLog(HubLogLevel::Info, "tavro-hub: stopped");
    return 0;
}

} // namespace TavroHub

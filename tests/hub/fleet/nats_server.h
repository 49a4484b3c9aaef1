#pragma once
// A nats-server with JetStream for one test: on loopback, on a port of its
// own, its store in the test's scratch folder. Stop and Start keep the
// store, as a server restarted after an outage would.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TavroFleetTest {

// alone: a centre as docs/fleet.md gives it; centre: the same with the
// JetStream domain "centre" and a port for the shops' leaf nodes; leaf: a
// shop's own server without JetStream, joined to a centre's leaf port.
enum class NatsRole { alone, centre, leaf };

class NatsServer {
public:
    explicit NatsServer(std::filesystem::path folder, NatsRole role = NatsRole::alone,
                        int remoteLeafPort = 0)
        : folder(std::move(folder)), role(role), remoteLeafPort(remoteLeafPort)
    {
        std::filesystem::create_directories(this->folder);
        port = FreePort();
        if (role == NatsRole::centre) leafPort = FreePort();
    }
    ~NatsServer() { Stop(); }
    NatsServer(const NatsServer&) = delete;
    NatsServer& operator=(const NatsServer&) = delete;

    std::string Url() const { return "nats://127.0.0.1:" + std::to_string(port); }
    int LeafPort() const { return leafPort; }
    std::filesystem::path Store() const { return folder / "store"; }

    // True once the server takes connections.
    bool Start()
    {
        if (pid > 0) return true;
        const std::string config = (folder / "server.conf").string();
        // The settings docs/fleet.md gives a centre, on loopback: a server
        // that can sync every write before it acknowledges it does so;
        // 2.9 cannot be told to, and refuses the setting.
        WriteConfig(config, true);
        if (!ConfigAccepted(config)) WriteConfig(config, false);
        pid = fork();
        if (pid == 0) {
            const std::string log = (folder / "server.log").string();
            FILE* f = std::freopen(log.c_str(), "a", stdout);
            (void)f;
            dup2(STDOUT_FILENO, STDERR_FILENO);
            execl(TAVRO_NATS_SERVER, TAVRO_NATS_SERVER, "-c", config.c_str(), nullptr);
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            if (Accepts()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // As an operator stops it: the store is written.
    void Stop() { End(SIGTERM); }
    // As a crash: nothing more reaches the store.
    void Kill() { End(SIGKILL); }

private:
    void WriteConfig(const std::string& config, bool syncAlways) const
    {
        std::ofstream out(config, std::ios::trunc);
        out << "listen: 127.0.0.1:" << port << "\n";
        if (role == NatsRole::leaf) {
            out << "server_name: shop\n"
                << "default_js_domain: { \"$G\": \"centre\" }\n"
                << "leafnodes {\n  remotes = [ { url: \"nats-leaf://127.0.0.1:" << remoteLeafPort
                << "\" } ]\n  reconnect: 1\n}\n";
            return;
        }
        out << "jetstream {\n  store_dir: \"" << Store().string() << "\"\n"
            << "  max_file_store: 1GB\n  max_memory_store: 64MB\n"
            << (syncAlways ? "  sync_interval: always\n" : "")
            << (role == NatsRole::centre ? "  domain: centre\n" : "") << "}\n";
        if (role == NatsRole::centre)
            out << "server_name: centre\nleafnodes {\n  listen: 127.0.0.1:" << leafPort << "\n}\n";
    }

    static bool ConfigAccepted(const std::string& config)
    {
        const std::string command =
            std::string(TAVRO_NATS_SERVER) + " -t -c '" + config + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    void End(int signal)
    {
        if (pid <= 0) return;
        ::kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }

    bool Accepts() const
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        return ok;
    }

    static int FreePort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t size = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
        close(fd);
        return ntohs(addr.sin_port);
    }

    std::filesystem::path folder;
    NatsRole role;
    int remoteLeafPort = 0;
    int leafPort = 0;
    int port = 0;
    pid_t pid = -1;
};

} // namespace TavroFleetTest

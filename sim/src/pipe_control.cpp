#include "pipe_control.h"

#include <sddl.h>

#include <functional>
#include <utility>

#include "UniqueWin32.h"

namespace tavro_sim {

namespace {

// Bounds the text held while no newline has come: the unfinished command in ServeClient, the
// answer in AskControl.
constexpr std::size_t kMaxLine = 4096;
constexpr DWORD kBuffer = 4096;
// How long AskControl keeps trying: 10 seconds when the pipe exists but is busy, 0.3 seconds when
// nothing has that name.
constexpr DWORD kAskWaitMs = 10000;
constexpr DWORD kAskAbsentMs = 300;

// The pipe can change what the register does: only this user (and the
// system) may open it.
class OwnerOnly {
public:
    OwnerOnly()
    {
        UniqueHandle token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return;
        DWORD size = 0;
        GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        std::vector<BYTE> buffer(size ? size : 1);
        if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return;
        wchar_t* sid = nullptr;
        if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid))
            return;
        std::wstring sddl = std::wstring(L"D:P(A;;GA;;;") + sid + L")(A;;GA;;;SY)";
        LocalFree(sid);
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                  &descriptor, nullptr))
            descriptor = nullptr;
        attributes.nLength = sizeof attributes;
        attributes.lpSecurityDescriptor = descriptor;
        attributes.bInheritHandle = FALSE;
    }
    ~OwnerOnly()
    {
        if (descriptor) LocalFree(descriptor);
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    SECURITY_ATTRIBUTES* get() { return descriptor ? &attributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{};
};

// Waits for an overlapped operation in short steps so that a stop request
// is seen soon; false when it failed or was given up.
bool Finish(HANDLE h, OVERLAPPED& ov, BOOL started, DWORD& bytes, const std::atomic<bool>& stop)
{
    // An operation that completed at once also signals the event and goes through the same wait.
    // An error other than "pending" means that nothing is under way to wait for.
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    while (WaitForSingleObject(ov.hEvent, 100) == WAIT_TIMEOUT) {
        if (stop) {
            CancelIo(h);
            // Cancelling is only a request. This blocking call waits until the system has let go
            // of the OVERLAPPED and the buffer, which live on the caller's stack and could
            // otherwise be written after the caller has returned.
            GetOverlappedResult(h, &ov, &bytes, TRUE);
            return false;
        }
    }
    return GetOverlappedResult(h, &ov, &bytes, FALSE) != 0;
}

bool WriteAll(HANDLE pipe, const std::string& text, const std::atomic<bool>& stop)
{
    const UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        OVERLAPPED ov{};
        ov.hEvent = event.get();
        DWORD wrote = 0;
        BOOL ok = WriteFile(pipe, text.data() + done, static_cast<DWORD>(text.size() - done),
                            nullptr, &ov);
        if (!Finish(pipe, ov, ok, wrote, stop) || wrote == 0) return false;
        done += wrote;
    }
    return true;
}

void ServeClient(UniqueHandle owned, PipeControlServer::Handler handler,
                 const std::atomic<bool>& stop)
{
    const HANDLE pipe = owned.get();
    const UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return;
    std::string pending;
    while (!stop) {
        char buf[1024];
        OVERLAPPED ov{};
        ov.hEvent = event.get();
        DWORD n = 0;
        BOOL ok = ReadFile(pipe, buf, sizeof buf, nullptr, &ov);
        if (!Finish(pipe, ov, ok, n, stop) || n == 0) break; // gone, or stopping
        pending.append(buf, n);
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string reply = handler(line);
            // One answer is one line, whatever the text inside.
            for (char& ch : reply)
                if (ch == '\n') ch = ' ';
            if (!WriteAll(pipe, reply + "\n", stop)) return;
        }
        if (pending.size() > kMaxLine) {
            WriteAll(pipe, "error: line too long\n", stop);
            break;
        }
    }
    FlushFileBuffers(pipe);
    DisconnectNamedPipe(pipe);
}

std::wstring Wide(const std::string& utf8)
{
    // The length -1 makes the count include the closing zero, which the final resize drops. If the
    // conversion fails, n is 0 and the result is an empty string.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &out[0], n);
    out.resize(out.size() - 1);
    return out;
}

} // namespace

std::string PipePath(const std::string& name)
{
    const std::string prefix = "\\\\.\\pipe\\";
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) return name;
    return prefix + name;
}

PipeControlServer::~PipeControlServer()
{
    for (std::thread& t : clients)
        if (t.joinable()) t.join();
}

UniqueHandle PipeControlServer::NewInstance(bool first)
{
    OwnerOnly security;
    // Never a pipe open to everyone.
    if (!security.get()) return UniqueHandle();
    return UniqueHandle(CreateNamedPipeW(
        Wide(path).c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, kBuffer, kBuffer, 0, security.get()));
}

bool PipeControlServer::Listen(const std::string& name, std::string& why)
{
    const std::string prefix = "\\\\.\\pipe\\";
    std::string bare = name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
    if (bare.empty() || bare.find_first_of("\\/") != std::string::npos)
        return why = "--control wants a pipe name without slashes: " + name, false;
    path = PipePath(name);
    if (path.size() > 256) return why = "control pipe name too long: " + name, false;
    {
        OwnerOnly security;
        if (!security.get())
            return why = "cannot make the control pipe this user's only: error " +
                         std::to_string(GetLastError()),
                   false;
    }
    // A pipe of that name that answers belongs to a running simulator. The
    // first-instance flag says so too, but not on every system.
    const std::wstring widePath = Wide(path);
    const UniqueHandle probe(CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    if (probe || GetLastError() == ERROR_PIPE_BUSY)
        return why = path + " is in use by another simulator", false;
    pending = NewInstance(true);
    if (!pending) {
        DWORD code = GetLastError();
        why = code == ERROR_ACCESS_DENIED || code == ERROR_PIPE_BUSY
                  ? path + " is in use by another simulator"
                  : "control pipe " + path + ": error " + std::to_string(code);
        return false;
    }
    return true;
}

void PipeControlServer::Run(const Handler& handler, const std::atomic<bool>& stop)
{
    const UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return;
    while (!stop && pending) {
        OVERLAPPED ov{};
        ov.hEvent = event.get();
        ResetEvent(event.get());
        BOOL ok = ConnectNamedPipe(pending.get(), &ov);
        bool connected = GetLastError() == ERROR_PIPE_CONNECTED && !ok;
        DWORD unused = 0;
        if (!connected && !Finish(pending.get(), ov, ok, unused, stop)) {
            if (stop) break;
            // A client that came and went before it was seen: start again.
            DisconnectNamedPipe(pending.get());
            continue;
        }
        UniqueHandle client = std::move(pending);
        pending = NewInstance(false);
        clients.emplace_back(ServeClient, std::move(client), handler, std::cref(stop));
        if (!pending) break; // serve those connected, take no more
    }
}

bool AskControl(const std::string& name, const std::string& command, std::string& answer,
                std::string& why)
{
    const std::wstring path = Wide(PipePath(name));
    // Every instance may be serving another client for a moment (the next
    // one is made as soon as one is taken): a busy pipe is waited for and
    // tried again. A name nobody has made is tried again only briefly, so
    // that "no simulator" stays a quick answer.
    const DWORD started = GetTickCount();
    UniqueHandle owned;
    DWORD code = 0;
    for (;;) {
        owned.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr));
        if (owned) break;
        code = GetLastError();
        const DWORD waited = GetTickCount() - started;
        if (code == ERROR_PIPE_BUSY && waited < kAskWaitMs) {
            if (!WaitNamedPipeW(path.c_str(), 200)) Sleep(10);
            continue;
        }
        if (code == ERROR_FILE_NOT_FOUND && waited < kAskAbsentMs) {
            Sleep(20);
            continue;
        }
        break;
    }
    if (!owned)
        return why = (code == ERROR_PIPE_BUSY
                          ? "the simulator on " + PipePath(name) + " stays busy (error 231)"
                          : "no simulator listens on " + PipePath(name) + " (error " +
                                std::to_string(code) + ")"),
               false;
    const HANDLE pipe = owned.get();
    std::string line = command + "\n";
    DWORD wrote = 0;
    if (!WriteFile(pipe, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr) ||
        wrote != line.size())
        return why = "cannot send to " + PipePath(name), false;
    answer.clear();
    while (answer.find('\n') == std::string::npos && answer.size() <= kMaxLine) {
        char buf[512];
        DWORD n = 0;
        if (!ReadFile(pipe, buf, sizeof buf, &n, nullptr) || n == 0)
            return why = "the simulator closed the pipe without an answer", false;
        answer.append(buf, n);
    }
    answer.erase(answer.find('\n') == std::string::npos ? answer.size() : answer.find('\n'));
    return true;
}

} // namespace tavro_sim

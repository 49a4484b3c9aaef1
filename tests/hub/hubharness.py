"""tavro-hub in front of simulators, and a client for it.

The hub runs from a configuration written here, listens on a loopback port
the system picks (it prints which), and serves registers that are
simulators. Under Wine (tavro-hub.exe) they are pty-backed COM ports of
the Wine prefix. Natively (tavro-hub on Linux, configure(native=True))
the same COM numbers reach them through a ports.conf of the hub's own
(found through XDG_CONFIG_HOME, as the driver reads it), which maps each to
its simulator's pty link or, with line="tcp", to its TCP port. HubClient
speaks to the hub with Python's urllib; curl() with the curl program.
"""
import errno
import json
import os
import re
import signal
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from simharness import Failures, free_port, scratch_folder, Simulator, windows_path  # noqa: E402,F401

TOKEN = "test-token-0123456789abcdef"

# How the programs run: under Wine with COM ports of the prefix, or
# natively (set once by configure()).
MODE = {"native": False, "line": "pty"}
# Natively: what each simulator's COM number stands for ("COM5" ->
# "/tmp/.../dosdevices/com5" or "127.0.0.1:40123"), for the hubs' ports.conf.
LINES = {}


def configure(native, line="pty"):
    MODE["native"] = native
    MODE["line"] = line


def host_path(path):
    """A path as the hub reads it: Z:\... under Wine, as it is natively."""
    return os.path.abspath(path) if MODE["native"] else windows_path(path)


def program(wine_run, exe, *argv):
    """The command line that runs a Windows program under Wine, or a native one."""
    return ([exe] if MODE["native"] else [wine_run, exe]) + list(argv)


def native_sim_args():
    """What a simulator needs besides its pty when the hub reaches it on
    TCP: a port of its own, kept when the case starts it again (a register
    switched on again, or another put on the line)."""
    if not (MODE["native"] and MODE["line"] == "tcp"):
        return []
    return ["--tcp", "127.0.0.1:%d" % free_port()]


def note_line(sim):
    """Records where a simulator's COM number leads natively."""
    if not MODE["native"]:
        return
    if MODE["line"] == "tcp":
        m = re.search(r"listening on (127\.0\.0\.1:\d+)", sim.log())
        if not m:
            raise RuntimeError("the simulator says no TCP port:\n" + sim.log())
        LINES["COM%d" % sim.port] = m.group(1)
    else:
        LINES["COM%d" % sim.port] = sim.link


def native_env(folder):
    """The environment of a native hub (or tool) whose ports.conf is in
    `folder`: every simulator known now, mapped by its COM number."""
    conf = os.path.join(folder, "xdg", "tavro", "ports.conf")
    os.makedirs(os.path.dirname(conf), exist_ok=True)
    with open(conf, "w") as f:
        for name, line in sorted(LINES.items()):
            f.write("%s = %s\n" % (name, line))
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = os.path.join(folder, "xdg")
    # A systemd session's variable would make the hub write for journald.
    env.pop("JOURNAL_STREAM", None)
    return env


def hub_marker_name(line):
    """The abstract socket the native hub binds while it holds a line
    (driver/posix/include/TavroPosixHubMarker.h): a device by its number."""
    if ":" in line and not line.startswith("/"):
        return "TavroHub.tcp." + line.lower()
    st = os.stat(line)
    return "TavroHub.dev.%d.%d" % (os.major(st.st_rdev), os.minor(st.st_rdev))


def hub_holds(line):
    """Whether a native register hub holds the line now."""
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.bind("\0" + hub_marker_name(line))
        return False
    except OSError as e:
        return e.errno == errno.EADDRINUSE
    finally:
        probe.close()
LISTENING = re.compile(r"^tavro-hub: listening on ([^:]+):(\d+)")
START_TIMEOUT = 60


class Hub:
    """One tavro-hub process; restartable over the same journal."""

    def __init__(self, wine_run, exe, registers, extra=None, workdir=None):
        self.wine_run = wine_run
        self.exe = exe
        self.dir = workdir or scratch_folder("tavro-hub-")
        self.config = {
            "listen": "127.0.0.1:0",
            "token": TOKEN,
            "journal": host_path(os.path.join(self.dir, "journal")),
            "request_log": host_path(os.path.join(self.dir, "requests.log")),
            "registers": {name: {"port": port, "baud": 9600} for name, port in registers.items()},
        }
        self.config.update(extra or {})
        self.config_path = os.path.join(self.dir, "hub.json")
        with open(self.config_path, "w", encoding="utf-8") as f:
            json.dump(self.config, f, ensure_ascii=False)
        self.proc = None
        self.port = None
        self.start()

    def start(self):
        self.out_path = os.path.join(self.dir, "hub.out")
        out = open(self.out_path, "ab")
        self.proc = subprocess.Popen(program(self.wine_run, self.exe, "--config", host_path(self.config_path)),
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                     start_new_session=True, env=self.env())
        out.close()
        deadline = time.monotonic() + START_TIMEOUT
        start_size = 0
        while True:
            text = self.output()[start_size:]
            for line in text.splitlines():
                m = LISTENING.match(line)
                if m:
                    self.port = int(m.group(2))
            if self.port and self.output().count("listening on") > getattr(self, "_starts", 0):
                self._starts = self.output().count("listening on")
                return
            if self.proc.poll() is not None:
                raise RuntimeError("tavro-hub exited with %s:\n%s" % (self.proc.returncode, self.output()))
            if time.monotonic() > deadline:
                raise RuntimeError("tavro-hub did not start:\n" + self.output())
            time.sleep(0.05)

    def env(self):
        return native_env(self.dir) if MODE["native"] else None

    def stop(self, sig=signal.SIGTERM, timeout=30):
        """Asks the hub to stop (natively SIGTERM or SIGINT); its exit code."""
        self.proc.send_signal(sig)
        try:
            return self.proc.wait(timeout)
        finally:
            self.proc = None

    def output(self):
        try:
            with open(self.out_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def request_log(self):
        try:
            with open(os.path.join(self.dir, "requests.log"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def kill(self):
        """Kills the hub at once, as a power loss would: no clean-up."""
        if self.proc and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        # Wine runs the program in its loader process, the leader of the
        # group started here: it is gone once the group is.
        self.proc = None
        time.sleep(0.5)

    def close(self):
        self.kill()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def client(self, token=TOKEN):
        return HubClient(self.port, token)


class Answer:
    def __init__(self, status, body, headers):
        self.status = status
        self.body = body
        self.headers = headers
        try:
            self.json = json.loads(body.decode("utf-8")) if body else None
        except ValueError:
            self.json = None

    def __repr__(self):
        return "%s %s" % (self.status, self.body[:400])


class HubClient:
    def __init__(self, port, token=TOKEN, timeout=120):
        self.base = "http://127.0.0.1:%d" % port
        self.token = token
        self.timeout = timeout

    def request(self, method, path, body=None, key=None, headers=None, raw=None):
        data = raw if raw is not None else (json.dumps(body).encode("utf-8") if body is not None else None)
        req = urllib.request.Request(self.base + path, data=data, method=method)
        if self.token is not None:
            req.add_header("Authorization", "Bearer " + self.token)
        if data is not None:
            req.add_header("Content-Type", "application/json")
        if key is not None:
            req.add_header("Idempotency-Key", key)
        for k, v in (headers or {}).items():
            req.add_header(k, v)
        try:
            with urllib.request.urlopen(req, timeout=self.timeout) as r:
                return Answer(r.status, r.read(), dict(r.headers))
        except urllib.error.HTTPError as e:
            return Answer(e.code, e.read(), dict(e.headers))

    def get(self, path):
        return self.request("GET", path)

    def post(self, path, body=None, key=None, **kw):
        return self.request("POST", path, body, key, **kw)


def curl(port, method, path, body=None, token=TOKEN, key=None, extra=()):
    """curl's answer as (status, parsed JSON or None)."""
    args = ["curl", "-s", "-S", "--max-time", "120", "-X", method, "-o", "-", "-w", "\n%{http_code}",
            "http://127.0.0.1:%d%s" % (port, path)]
    if token is not None:
        args += ["-H", "Authorization: Bearer " + token]
    if key is not None:
        args += ["-H", "Idempotency-Key: " + key]
    if body is not None:
        args += ["-H", "Content-Type: application/json", "--data-binary", body if isinstance(body, str)
                 else json.dumps(body)]
    args += list(extra)
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=150)
    text = r.stdout.decode("utf-8", "replace")
    body_text, _, code = text.rpartition("\n")
    try:
        parsed = json.loads(body_text) if body_text else None
    except ValueError:
        parsed = None
    return int(code or 0), parsed


def sale(name="Молоко", price=350, quantity=2, tax=1, pay=0):
    return {"kind": "sale", "lines": [{"name": name, "price": price, "quantity": quantity, "tax": tax}],
            "payments": [{"type": "cash", "sum": pay}]}

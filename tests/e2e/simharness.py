"""Harness of the end-to-end tests: runs tavro-sim on a pty linked into a
Wine prefix as COMn, injects faults through its control socket, and reads
back its record of frames and its paper tape. Standard library only.

    with Simulator(sim_path, wineprefix) as sim:
        run_windows(wine_run, exe, ["--port", str(sim.port), ...])
        assert any(f.cmd == 0x12 for f in sim.frames())
        assert "ИТОГО" in sim.tape()
"""

import atexit
import contextlib
import datetime
import os
import random
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import termios
import threading
import time
import tty

READY_TIMEOUT = 10.0
STOP_TIMEOUT = 5.0
CONTROL_TIMEOUT = 10.0

# Control commands that are sent as they stand; anything else is a fault text.
CONTROL_VERBS = ("fault", "clear", "faults", "state", "set", "ping", "help", "quit", "powercut")


class Frame:
    """One request as the simulator received it (a line of its frame record)."""

    __slots__ = ("cmd", "seq", "data", "raw", "answer", "valid", "reason", "fields")

    def __init__(self, fields):
        self.fields = fields
        self.cmd = int(fields["cmd"], 16) if "cmd" in fields else None
        self.seq = int(fields["seq"], 16) if "seq" in fields else None
        self.data = bytes.fromhex(fields.get("data", ""))
        self.raw = bytes.fromhex(fields.get("raw", ""))
        self.answer = bytes.fromhex(fields.get("answer", ""))
        self.valid = fields.get("valid") == "1"
        self.reason = fields.get("reason")

    @property
    def garbage(self):
        return self.reason == "garbage"

    @property
    def error(self):
        """The error byte the simulator answered, or None when no frame went out."""
        return int(self.fields["error"]) if "error" in self.fields else None

    def __repr__(self):
        cmd = "--" if self.cmd is None else "%02x" % self.cmd
        return "Frame(cmd=%s data=%s valid=%s)" % (cmd, self.data.hex(), self.valid)


def parse_frame_line(line):
    fields = {}
    for word in line.split():
        key, _, value = word.partition("=")
        fields[key] = value
    return Frame(fields)


# The simulators take COM2..COM8: plain "COMn" names, the common case of a
# till. COM1 is usually Wine's own link to /dev/ttyS0 and is never touched;
# COM9 is left unlinked so that tests can rely on one plain-named port that
# has no device behind it.
PORTS = range(2, 9)
PORT_WAIT = 60.0


def _held(dosdevices, n):
    """Whether a live harness holds comN across a restart of its simulator
    (its link is briefly gone or stale then, but the port is not free)."""
    try:
        with open(os.path.join(dosdevices, ".com%d.held" % n)) as f:
            pid = int(f.read().strip() or "0")
    except (OSError, ValueError):
        return False
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except OSError:
        pass
    return True


def _reserve_port(dosdevices, placeholder, ports=PORTS, wait=PORT_WAIT):
    """Claims a free comN by creating the link exclusively; a link whose
    target is gone is stale and reused, unless a live harness holds the
    port. Waits a while when all are taken."""
    numbers = list(ports)
    deadline = time.monotonic() + wait
    while True:
        # Parallel test processes start at different places to collide less.
        start = random.randrange(len(numbers))
        for n in numbers[start:] + numbers[:start]:
            path = os.path.join(dosdevices, "com%d" % n)
            if _held(dosdevices, n):
                continue
            if os.path.lexists(path):
                if os.path.islink(path) and not os.path.exists(path):
                    try:
                        os.unlink(path)  # its simulator is gone
                    except OSError:
                        continue
                else:
                    continue
            try:
                os.symlink(placeholder, path)
            except FileExistsError:
                continue
            return n, path
        if time.monotonic() > deadline:
            raise RuntimeError("no free COM port among %s in %s" % (numbers, dosdevices))
        time.sleep(0.2)


class Simulator:
    """tavro-sim on a pty, linked as <wineprefix>/dosdevices/com<port>."""

    def __init__(self, sim_path, wineprefix, firmware=None, pace=None, extra_args=(), ports=PORTS,
                 state=False):
        """state: keep the register's memory in a state file, so that the
        simulator can be started again after a power cut (restart())."""
        self.sim_path = sim_path
        self.dir = tempfile.mkdtemp(prefix="tavro-sim-")
        self.tape_path = os.path.join(self.dir, "tape.txt")
        self.frames_path = os.path.join(self.dir, "frames.txt")
        self.control_path = os.path.join(self.dir, "control.sock")
        self.log_path = os.path.join(self.dir, "sim.log")
        self.proc = None
        self.link = None
        self.pts = None
        self._control = None
        self._final = None
        self.state_path = os.path.join(self.dir, "state.txt") if state else None
        self.held = None
        dosdevices = os.path.join(wineprefix, "dosdevices")
        os.makedirs(dosdevices, exist_ok=True)
        try:
            self.port, self.link = _reserve_port(dosdevices, self.dir, ports)
            if state:
                # Between a power cut and the start again the port stays ours.
                self.held = os.path.join(dosdevices, ".com%d.held" % self.port)
                with open(self.held, "w") as f:
                    f.write(str(os.getpid()))
            args = [sim_path, "--link", self.link, "--force-link", "--tape", self.tape_path,
                    "--frames", self.frames_path, "--control", self.control_path, "--quiet"]
            if state:
                args += ["--state", self.state_path]
            if firmware is not None:
                args += ["--firmware", firmware]
            if pace is not None:
                args += ["--pace", str(pace)]
            args += list(extra_args)
            self.args = args
            self._start(args)
        except BaseException:
            self.close()
            raise

    def _start(self, args):
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log,
                                         stderr=subprocess.STDOUT)
        deadline = time.monotonic() + READY_TIMEOUT
        while True:
            text = self.log()
            for line in text.splitlines():
                if line.startswith("tavro-sim: ready on "):
                    self.pts = line.split()[3]
                    self._connect_control(deadline)
                    return
            if self.proc.poll() is not None:
                raise RuntimeError("tavro-sim exited with %d before it was ready:\n%s"
                                   % (self.proc.returncode, text))
            if time.monotonic() > deadline:
                raise RuntimeError("tavro-sim not ready after %.0f s:\n%s" % (READY_TIMEOUT, text))
            time.sleep(0.02)

    def _connect_control(self, deadline):
        while True:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                s.settimeout(CONTROL_TIMEOUT)
                s.connect(self.control_path)
                self._control = s
                self._control_file = s.makefile("rwb")
                return
            except OSError:
                s.close()
                if time.monotonic() > deadline:
                    raise RuntimeError("cannot reach the control socket:\n" + self.log())
                time.sleep(0.02)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def wait_exit(self, timeout):
        """The simulator's exit code once it stops by itself (3 after a power
        cut), or None when it still runs after timeout seconds."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def restart(self):
        """Starts the simulator again, as the register is switched on again,
        on the same port, tape, frame record and state file."""
        if self.proc.poll() is None:
            raise RuntimeError("the simulator still runs")
        self._close_control()
        self._start(self.args)

    # Control channel.

    def control(self, command):
        """Sends one control command; returns its answer, raises on an error answer."""
        if self._control is None:
            raise RuntimeError("simulator is not running")
        self._control_file.write(command.encode("utf-8") + b"\n")
        self._control_file.flush()
        reply = self._control_file.readline().decode("utf-8").rstrip("\n")
        if not reply:
            raise RuntimeError("simulator closed its control channel:\n" + self.log())
        if not reply.startswith("ok"):
            raise ValueError("simulator refused %r: %s" % (command, reply))
        return reply

    def fault(self, text):
        """Arms a fault ("nak", "silence", "error=17 cmd=0x09", ...) or sends a
        control command ("clear", "set paper=out", ...)."""
        text = text.strip()
        verb = text.split()[0] if text else ""
        return self.control(text if verb in CONTROL_VERBS else "fault " + text)

    def clear_faults(self):
        self.control("clear")

    def state(self):
        """The register's state as a dict of strings (receipt, cash, sales, ...)."""
        reply = self.control("state")
        return dict(w.partition("=")[::2] for w in reply.split()[1:])

    def set(self, key, value):
        self.control("set %s=%s" % (key, value))

    def clock(self):
        """The register's clock now (a naive local datetime)."""
        return datetime.datetime.strptime(self.state()["clock"], "%Y-%m-%dT%H:%M:%S")

    # Records.

    def frames(self, include_garbage=False):
        """Every request received so far (Frame objects: .cmd, .data, .raw, .valid)."""
        text = self._final[1] if self._final else _read(self.frames_path)
        out = [parse_frame_line(l) for l in text.splitlines() if l.strip()]
        return out if include_garbage else [f for f in out if not f.garbage]

    def clear_frames(self):
        if self._final:
            self._final = (self._final[0], "")
        else:
            open(self.frames_path, "w").close()

    def tape(self):
        """The paper tape printed so far (UTF-8 text)."""
        return self._final[0] if self._final else _read(self.tape_path)

    def log(self):
        """What the simulator wrote on its standard output and error."""
        return _read(self.log_path)

    def _hold_link(self):
        """Points our COM link back at our placeholder while the simulator
        stops: once its pty is closed, another simulator may get a pty of the
        same name, and a link of ours that still named it would then be
        taken for theirs (and theirs for ours). The placeholder keeps the COM
        number reserved until the link is removed."""
        if not self.link or not os.path.islink(self.link):
            return
        if os.readlink(self.link) not in (self.dir, self.pts):
            return
        temp = "%s.closing-%d" % (self.link, os.getpid())
        try:
            os.symlink(self.dir, temp)
            os.rename(temp, self.link)
        except OSError:
            try:
                os.unlink(temp)
            except OSError:
                pass

    def _close_control(self):
        if self._control is not None:
            try:
                self._control_file.close()
                self._control.close()
            except OSError:
                pass
            self._control = None

    def close(self):
        """Stops the simulator and removes the link; safe to call twice."""
        self._hold_link()
        self._close_control()
        if self.proc is not None:
            if self.proc.poll() is None:
                self.proc.send_signal(signal.SIGTERM)
                try:
                    self.proc.wait(STOP_TIMEOUT)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait()
            self.proc = None
        if self.link and os.path.islink(self.link):
            target = os.readlink(self.link)
            if target in (self.dir, self.pts) and os.path.isdir(self.dir):
                try:
                    os.unlink(self.link)
                except OSError:
                    pass
        self.link = None
        if self.held:
            try:
                os.unlink(self.held)
            except OSError:
                pass
            self.held = None
        if self._final is None and os.path.isdir(self.dir):
            self._final = (_read(self.tape_path), _read(self.frames_path))
        shutil.rmtree(self.dir, ignore_errors=True)


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return ""


class Failures:
    """Counts the failed checks of a run of cases and prints each one, so
    that one run reports every difference instead of the first. Checks
    may come from several threads of one run."""

    def __init__(self):
        self.count = 0
        self._lock = threading.Lock()

    def check(self, case, condition, what):
        if not condition:
            with self._lock:
                self.count += 1
                print("FAIL [%s] %s" % (case, what), flush=True)
        return condition

    def exit_code(self, what):
        """The run's exit code, after one line that says how it went."""
        if self.count:
            print("%d check(s) failed" % self.count)
            return 1
        print("all %s checks passed" % what)
        return 0


def windows_path(path):
    """The path of a Unix file as Windows programs of the prefix see it: the
    prefix maps drive Z: to the Unix root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def free_port():
    """A loopback port nothing listens on now: the system's pick, closed
    again. A hub can be given it as a fixed address to listen on; a client
    sent there is refused."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def oem(text):
    """A text as the register and the console receive it: code page 866."""
    return text.encode("cp866")


# A client's report of one step: "Name: code" with an optional message after it.
STEP = re.compile(r"^([\w()]+): (-?\d+)(?: (.*))?$")


def steps_of(out, pattern=STEP):
    """The steps a client reported, in order: (name, code, message) for the
    usual lines, or as many fields as `pattern` has groups, the second an
    integer and missing ones empty."""
    steps = []
    for line in out.splitlines():
        m = pattern.match(line.strip())
        if m:
            name, code, *rest = m.groups()
            steps.append((name, int(code)) + tuple(r or "" for r in rest))
    return steps


class WindowsProgram:
    """A Windows program started through the build's wine-run wrapper, its
    standard output and error going to files, never to pipes: the first
    program of a session may start Wine services (the desktop, services.exe)
    that inherit its handles and outlive it, and a reader waiting for the end
    of a pipe they hold waits for their end too. Waiting is for the program
    itself; its texts are read from the files at any time, whole or by line.

        with WindowsProgram(wine_run, exe, args) as prog:
            prog.wait_for_line("ready")
            code = prog.wait(60)
            text = prog.stdout()
    """

    def __init__(self, wine_run, exe, args, stdin=subprocess.DEVNULL):
        self.dir = tempfile.mkdtemp(prefix="tavro-out-")
        self.out_path = os.path.join(self.dir, "stdout")
        self.err_path = os.path.join(self.dir, "stderr")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen([wine_run, exe] + [str(a) for a in args], stdin=stdin,
                                         stdout=out, stderr=err, start_new_session=True)
        self.pid = self.proc.pid
        self.killed_after = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _text(self, path):
        try:
            with open(path, "rb") as f:
                return f.read().decode("cp866", "replace")
        except FileNotFoundError:
            return ""

    def stdout(self):
        return self._text(self.out_path)

    def stderr(self):
        text = self._text(self.err_path)
        if self.killed_after is not None:
            text += "\n[killed after %s s]" % self.killed_after
        return text

    def lines(self, stream="stdout"):
        """The complete lines written so far, without their ends."""
        text = self.stdout() if stream == "stdout" else self._text(self.err_path)
        return [l.rstrip("\r") for l in text.split("\n")[:-1]]

    def wait_for_line(self, test, timeout=60, stream="stdout", start=0):
        """Waits until a line from index `start` on passes `test` (a prefix
        or a function); returns its index, or None when the program ended or
        the time ran out first."""
        check = test if callable(test) else (lambda line: line.startswith(test))
        deadline = time.monotonic() + timeout
        while True:
            ended = self.proc.poll() is not None
            lines = self.lines(stream)
            for i in range(start, len(lines)):
                if check(lines[i]):
                    return i
            if ended or time.monotonic() > deadline:
                return None
            time.sleep(0.02)

    def poll(self):
        return self.proc.poll()

    def wait(self, timeout=60):
        """The exit code, or None when the program was killed after `timeout`."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            self.killed_after = timeout
            return None

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()

    def close(self):
        self.kill()
        shutil.rmtree(self.dir, ignore_errors=True)


def run_windows(wine_run, exe, args, timeout=60):
    """Runs a Windows program through the build's wine-run wrapper; returns
    (returncode, stdout, stderr) with both texts decoded from code page 866.
    On time-out the whole process group is killed and returncode is None."""
    with WindowsProgram(wine_run, exe, args) as prog:
        code = prog.wait(timeout)
        return code, prog.stdout(), prog.stderr()


def scratch_folder(prefix):
    """A temporary folder of the test program, removed when the program
    ends: late enough for a failure's report to read what is in it."""
    path = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, path, True)
    return path


def add_registration_options(parser):
    """The options of a test that drives the automation server through COM:
    regsvr32 of the server's bitness, and --registered when the run has
    registered the server once for all such tests (the vudadaza_registered
    fixture), so that they run side by side."""
    parser.add_argument("--regsvr32", required=True)
    parser.add_argument("--registered", action="store_true",
                        help="the server is registered for the whole run: neither register nor remove it")


def run_regsvr32(wine_run, regsvr32, server, remove=False, timeout=120):
    """regsvr32 /s (or /u /s) of the server; (returncode, stdout, stderr)."""
    options = ["/u", "/s"] if remove else ["/s"]
    return run_windows(wine_run, regsvr32, options + [windows_path(server)], timeout)


@contextlib.contextmanager
def server_registration(f, args, timeout=120):
    """Registers args.server for the body and removes it again after, and
    yields whether the registration took. Under --registered it does
    neither: removing the server would pull it from under the tests that
    use it beside this one."""
    if args.registered:
        yield True
        return
    rc, out, err = run_regsvr32(args.wine_run, args.regsvr32, args.server, timeout=timeout)
    registered = f.check("registration", rc == 0, "regsvr32 exit code %s: %s %s" % (rc, out, err))
    try:
        yield registered
    finally:
        rc, out, err = run_regsvr32(args.wine_run, args.regsvr32, args.server, remove=True, timeout=timeout)
        f.check("unregistration", not registered or rc == 0,
                "regsvr32 /u exit code %s: %s %s" % (rc, out, err))


# A tiny client of the register protocol, straight on the pty, for tests of
# the simulator that need no Windows program.

DLE, STX, ETX, ACK, NAK, SYN = 0x10, 0x02, 0x03, 0x06, 0x15, 0x16


def checksum(body):
    return (-sum(body)) & 0xFF


def stuffed_frame(body):
    out = bytearray([DLE, STX])
    for b in list(body) + [checksum(body)]:
        out.append(b)
        if b == DLE:
            out.append(b)
    out += bytes([DLE, ETX])
    return bytes(out)


class Answer:
    __slots__ = ("lead", "seq", "cmd", "status", "error", "extra", "data", "raw", "ok")

    def __repr__(self):
        return "Answer(lead=%s cmd=%s error=%s status=%s data=%s)" % (
            self.lead, self.cmd, self.error, self.status, self.data.hex() if self.data else "")


class LineClient:
    """Speaks the protocol on the pty the way the driver does."""

    def __init__(self, path, byte_timeout=3.0):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        self.byte_timeout = byte_timeout
        self.seq = 14

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def next_seq(self):
        self.seq = 1 if self.seq >= 254 else self.seq + 1
        return self.seq

    def send_raw(self, raw):
        termios.tcflush(self.fd, termios.TCIFLUSH)
        os.write(self.fd, raw)

    def read_frame(self):
        """Reads bytes until DLE ETX after an even number of DLEs, like the
        driver: SYN bytes before the frame keep the read alive, and only the
        first of a run counts against the 1024 bytes (all are returned)."""
        got = bytearray()
        dles = 0
        counted = 0
        while counted < 1024:
            ready, _, _ = select.select([self.fd], [], [], self.byte_timeout)
            if not ready:
                return bytes(got), False
            b = os.read(self.fd, 1)
            if not b:
                return bytes(got), False
            if not (b[0] == SYN and dles == 0 and got and got[-1] == SYN):
                counted += 1
            got += b
            if b[0] == DLE:
                dles += 1
            if len(got) >= 3 and got[-2] == DLE and got[-1] == ETX and dles % 2 == 0:
                return bytes(got), True
        return bytes(got), False

    def request(self, cmd, data=b"", seq=None):
        seq = self.next_seq() if seq is None else seq
        self.send_raw(stuffed_frame(bytes([seq, cmd]) + bytes(data)))
        raw, complete = self.read_frame()
        return parse_answer(raw, complete)


def parse_answer(raw, complete=True):
    a = Answer()
    a.raw = raw
    a.ok = False
    a.lead = a.seq = a.cmd = a.status = a.error = a.extra = None
    a.data = b""
    # As the driver does: the lead is the first byte that is not SYN; SYN
    # bytes alone before DLE STX mean busy. SYN bytes after the lead, up to
    # DLE STX, are dropped.
    i = 0
    while i < len(raw) and raw[i] == SYN:
        i += 1
    if i < len(raw) and raw[i] != DLE:
        a.lead = raw[i]
        i += 1
    elif raw:
        a.lead = SYN if i > 0 else None
    while i < len(raw) and raw[i] == SYN:
        i += 1
    if not complete or raw[i:i + 2] != bytes([DLE, STX]):
        return a
    body = bytearray()
    j = i + 2
    while j < len(raw) - 2:
        body.append(raw[j])
        j += 2 if raw[j] == DLE else 1
    if len(body) < 6 or sum(body) & 0xFF:
        return a
    a.seq, a.cmd, a.status, a.error, a.extra = body[:5]
    a.data = bytes(body[5:-1])
    a.ok = True
    return a

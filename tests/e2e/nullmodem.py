"""A virtual null-modem pair in a Wine prefix, and tavro-sim.exe on one end
of it, as a POS developer runs them on Windows. Standard library only.

    with NullModem(prefix) as pair, WindowsSimulator(wine_run, exe, pair.sim_port) as sim:
        run_windows(wine_run, cli, ["--port", pair.pos_port, "status"])
        sim.frames(), sim.tape(), sim.console(), sim.ask("state")

socat makes the two ptys; each is linked as a COM port of the prefix. The
pairs take COM10 and above, so they never meet the Linux simulators of
other tests (COM2-COM8), and reach the ports through the \\\\.\\COMn names.
"""

import os
import shutil
import subprocess
import tempfile
import time
import uuid

from simharness import parse_frame_line, run_windows, windows_path

PAIR_PORTS = range(10, 40)
READY_TIMEOUT = 20.0
STOP_TIMEOUT = 10.0


def _claim(dosdevices, placeholder):
    """Claims a free comN by creating its link exclusively; a link whose
    target is gone is stale and reused."""
    for n in PAIR_PORTS:
        path = os.path.join(dosdevices, "com%d" % n)
        if os.path.lexists(path):
            if os.path.islink(path) and not os.path.exists(path):
                try:
                    os.unlink(path)
                except OSError:
                    continue
            else:
                continue
        try:
            os.symlink(placeholder, path)
        except FileExistsError:
            continue
        return n, path
    raise RuntimeError("no free COM port among %s in %s" % (list(PAIR_PORTS), dosdevices))


class NullModem:
    """Two COM ports of the prefix wired to each other: pos_port for the
    POS application, sim_port for the simulator."""

    def __init__(self, prefix):
        self.dir = tempfile.mkdtemp(prefix="tavro-nullmodem-")
        self.links = []
        self.proc = None
        dosdevices = os.path.join(prefix, "dosdevices")
        os.makedirs(dosdevices, exist_ok=True)
        try:
            self.pos_port, pos_link = _claim(dosdevices, self.dir)
            self.links.append(pos_link)
            self.sim_port, sim_link = _claim(dosdevices, self.dir)
            self.links.append(sim_link)
            a, b = os.path.join(self.dir, "a"), os.path.join(self.dir, "b")
            self.proc = subprocess.Popen(
                ["socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while not (os.path.islink(a) and os.path.islink(b)):
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("socat made no pty pair")
                time.sleep(0.02)
            self.ptys = (os.readlink(a), os.readlink(b))
            for link, pty in zip(self.links, self.ptys):
                temp = link + ".new"
                os.symlink(pty, temp)
                os.replace(temp, link)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        if self.proc is not None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
            self.proc = None
        for link in self.links:
            try:
                if os.path.islink(link):
                    os.unlink(link)
            except OSError:
                pass
        self.links = []
        shutil.rmtree(self.dir, ignore_errors=True)


class WindowsSimulator:
    """tavro-sim.exe under Wine on COM<port>, with its tape, frame record
    and console kept in a directory of its own and its control pipe named
    for this run."""

    def __init__(self, wine_run, exe, port, extra_args=()):
        self.wine_run, self.exe = wine_run, exe
        self.dir = tempfile.mkdtemp(prefix="tavro-winsim-")
        self.tape_path = os.path.join(self.dir, "tape.txt")
        self.frames_path = os.path.join(self.dir, "frames.txt")
        self.console_path = os.path.join(self.dir, "console.txt")
        self.pipe = "tavro-sim-test-" + uuid.uuid4().hex[:12]
        self.returncode = None
        # No port: the simulator serves a TCP port alone (--tcp in extra_args).
        args = [wine_run, exe] + (["--port", str(port)] if port else []) + [
                "--tape", windows_path(self.tape_path),
                "--frames", windows_path(self.frames_path), "--control", self.pipe]
        args += list(extra_args)
        with open(self.console_path, "wb") as console:
            self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=console,
                                         stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + READY_TIMEOUT
        while "tavro-sim: ready on " not in self.console():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                text = self.console()
                self.close()
                raise RuntimeError("tavro-sim.exe not ready:\n" + text)
            time.sleep(0.05)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def ask(self, command):
        """(exit code, answer) of one control command sent through --ask."""
        rc, out, err = run_windows(self.wine_run, self.exe, ["--ask", self.pipe] + command.split())
        return rc, (out + err).strip()

    def frames(self):
        return [parse_frame_line(l) for l in _read(self.frames_path, "utf-8").splitlines()
                if l.strip() and "reason=garbage" not in l]

    def tape(self):
        return _read(self.tape_path, "utf-8")

    def console(self):
        """What the program wrote on its console, read in code page 866."""
        return _read(self.console_path, "cp866")

    def wait(self, timeout=STOP_TIMEOUT):
        """The exit code once the program ends by itself, or None."""
        try:
            self.returncode = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        return self.returncode

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            self.ask("quit")
            if self.wait() is None:
                os.killpg(self.proc.pid, 9)
                self.proc.wait()


def _read(path, encoding):
    try:
        with open(path, "rb") as f:
            return f.read().decode(encoding, "replace")
    except FileNotFoundError:
        return ""

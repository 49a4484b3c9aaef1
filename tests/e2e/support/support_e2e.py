#!/usr/bin/env python3
"""The support tooling end to end, under Wine against the register simulator.

log:  the driver's exchange log. With VUDADAZA_LOG naming a folder, a sale
      made with tavro-cli leaves lines whose request and answer bytes are
      those of the simulator's own record, the cashier password masked;
      object failures, Open and Close are there too. tavro-cli's log switch
      turns the user's log on and off (off: no file). An unwritable folder
      leaves the sale succeeding. Two objects on two ports, one thread each
      in one process, write whole lines.
find: tavro-cli find on two simulators at different speeds among silent
      and absent ports finds both and nothing else; Ctrl+C stops a scan.

usage: support_e2e.py GROUP --wine-run W --sim S --prefix P --cli C --threads T
"""
import argparse
import os
import pty
import re
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from simharness import (_reserve_port, Failures, run_windows, Simulator, windows_path,  # noqa: E402
                        WindowsProgram)

# The header of every line, then the event.
LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} pid=\d+ tid=(\d+) COM(\d+|-) (\d+) (.+)$")
EXCHANGE = re.compile(r"^exchange cmd=([0-9A-F]{2}) name=(\w+) seq=([0-9A-F]{2}) data=([0-9A-F*]*|-) "
                      r"answer=([0-9A-F]*) result=(dr\w+) status=0x([0-9A-F]{2}) byte=0x([0-9A-F]{2}) "
                      r"extra=0x([0-9A-F]{2}) ms=(\d+)$")
CASHIER_PASS = 0x4D  # sent as the halves 0D 04
SALE = ["cashier", "3", str(CASHIER_PASS), "Иван", "begin", "sale", "Молоко", "1", "350", "1",
        "pay", "0", "350"]
# The ports of the search: nobody else's simulator may sit among them.
FIND_PORTS = range(40, 45)
# The log cases keep to ports of their own too: while the user's switch is
# on, every program of the prefix logs, and only this test's lines may
# carry these port numbers.
LOG_PORTS = range(45, 50)


class Tools:
    def __init__(self, args):
        self.args = args
        self.prefix = args.prefix

    def cli(self, arguments, env=None, timeout=120):
        return self.run(self.args.cli, arguments, env, timeout)

    def run(self, exe, arguments, env=None, timeout=120):
        saved = dict(os.environ)
        try:
            os.environ.pop("VUDADAZA_LOG", None)
            os.environ.update(env or {})
            return run_windows(self.args.wine_run, exe, arguments, timeout=timeout)
        finally:
            os.environ.clear()
            os.environ.update(saved)

    def interrupted(self, arguments, wait_for, limit=60.0):
        """Runs tavro-cli, presses Ctrl+C once its standard error shows
        `wait_for` (Wine turns SIGINT into the console's Ctrl+C event);
        returns (exit code, stderr, seconds from the key to the end)."""
        # Only to the tool's own process: under Wine that is not the one
        # started here (start.exe runs it beside itself), and the session may
        # also hold helpers of the prefix that other tests share.
        with WindowsProgram(self.args.wine_run, self.args.cli, arguments) as proc:
            deadline = time.monotonic() + limit
            pressed = None
            while pressed is None and time.monotonic() < deadline and proc.poll() is None:
                if wait_for in proc.stderr():
                    targets = processes_of_session(proc.pid, os.path.basename(self.args.cli))
                    for pid in targets:
                        try:
                            os.kill(pid, signal.SIGINT)
                        except ProcessLookupError:
                            pass
                    if targets:
                        pressed = time.monotonic()
                time.sleep(0.05)
            code = proc.wait(30)
            err = proc.stderr()
        return code, err, (time.monotonic() - pressed) if pressed else float("inf")

    def simulator(self, **kwargs):
        kwargs.setdefault("ports", LOG_PORTS)
        return Simulator(self.args.sim, self.prefix, **kwargs)


def processes_of_session(session, name):
    """Pids of the processes of a session whose command line names `name`."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        # After the name: state, ppid, pgrp, session.
        if int(fields[3]) == session and name in command and "start.exe" not in command:
            pids.append(int(entry))
    return pids


def log_lines(folder):
    """Every line of every log file in folder, in file-name order."""
    lines = []
    if not os.path.isdir(folder):
        return lines
    for name in sorted(os.listdir(folder)):
        if name.startswith("VUDAdaza-") and name.endswith(".log"):
            # Another program of the prefix may be writing its line while
            # it is read: the torn end of it is no fault of the log.
            with open(os.path.join(folder, name), "rb") as f:
                lines += f.read().decode("utf-8", "replace").splitlines()
    return lines


def events(lines):
    """(tid, port, baud, event text) of each line; None for a line out of form."""
    out = []
    for line in lines:
        m = LINE.match(line)
        out.append((m.group(1), m.group(2), m.group(3), m.group(4)) if m else None)
    return out


def exchanges(lines, port=None):
    out = []
    for e in events(lines):
        if e and e[3].startswith("exchange ") and (port is None or e[1] == str(port)):
            out.append(EXCHANGE.match(e[3]))
    return out


def masked(data, secret_offsets):
    text = data.hex().upper()
    for at in secret_offsets:
        if at < len(data):
            text = text[:2 * at] + "**" + text[2 * at + 2:]
    return text


def check_sale_lines(f, case, lines, frames, port):
    """The log's exchanges are the simulator's requests, one for one."""
    f.check(case, all(e is not None for e in events(lines)),
            "every line has the header: %s" % [l for l, e in zip(lines, events(lines)) if e is None])
    logged = exchanges(lines, port)
    f.check(case, all(logged), "every exchange line in form: %s" % lines)
    if not f.check(case, len(logged) == len(frames) and len(frames) > 0,
                   "%d exchange lines for %d requests" % (len(logged), len(frames))):
        return
    for m, frame in zip(logged, frames):
        if not m:
            continue
        cmd = int(m.group(1), 16)
        f.check(case, cmd == frame.cmd, "command %02x logged for %02x" % (cmd, frame.cmd))
        f.check(case, int(m.group(3), 16) == frame.seq, "sequence of %s" % m.group(2))
        secrets = [0, 1] if cmd == 0x06 else []
        f.check(case, m.group(4) == masked(frame.data, secrets),
                "request of %s: log %s, register got %s" % (m.group(2), m.group(4), frame.data.hex()))
        f.check(case, m.group(5) == frame.answer.hex().upper(),
                "answer of %s: log %s, register sent %s" % (m.group(2), m.group(5), frame.answer.hex()))
        f.check(case, int(m.group(8), 16) == frame.error and int(m.group(7), 16) == int(frame.fields["status"], 16),
                "status and error bytes of %s" % m.group(2))
    cashier = [m for m in logged if m and m.group(2) == "SetCashier"]
    f.check(case, len(cashier) == 1 and cashier[0].group(4).startswith("****03"),
            "the cashier request with its password masked: %s" % [m.group(0) for m in cashier])
    secret = bytes([CASHIER_PASS & 0x0F, CASHIER_PASS >> 4]).hex().upper() + "03"
    f.check(case, not any(secret in l for l in lines), "the cashier password appears nowhere")


def run_log(tools):
    f = Failures()
    work = tempfile.mkdtemp(prefix="tavro-log-")
    try:
        with tools.simulator() as sim:
            # On through the environment: the sale, then a failing call.
            folder = os.path.join(work, "env")
            env = {"VUDADAZA_LOG": windows_path(folder)}
            code, out, err = tools.cli(["--port", sim.port] + SALE, env)
            f.check("sale logged", code == 0, "sale exit %s: %s" % (code, err))
            lines = log_lines(folder)
            check_sale_lines(f, "sale logged", lines, sim.frames(), sim.port)
            texts = [e[3] for e in events(lines) if e]
            for wanted in ("call=OpenEx port=%d baud=9600" % sim.port, "OpenPort result=drOk",
                           "call=Close", "ClosePort result=drOk"):
                f.check("sale logged", wanted in texts, "line %r in %s" % (wanted, texts))

            code, _, _ = tools.cli(["--port", sim.port, "sale", "X", "1", "100", "1"], env)
            texts = [e[3] for e in events(log_lines(folder)) if e]
            f.check("failure logged", code == 1, "sale without a receipt exit %s" % code)
            f.check("failure logged", 'failure code=24 message="Чек не открыт."' in texts,
                    "the object's failure with code and message: %s" % texts[-3:])

            # tavro-cli --trace: the same lines on standard error.
            code, out, err = tools.cli(["--trace", "--port", sim.port, "feed"])
            traced = [l for l in err.splitlines() if LINE.match(l)]
            f.check("trace", code == 0 and any(" exchange cmd=0E name=Feed " in l for l in traced),
                    "feed traced on stderr: %s" % err)

            # An unwritable folder: the sale goes through all the same.
            blocker = os.path.join(work, "file")
            open(blocker, "w").close()
            sim.clear_frames()
            code, out, err = tools.cli(["--port", sim.port] + SALE,
                                       {"VUDADAZA_LOG": windows_path(blocker) + "\\log"})
            f.check("unwritable folder", code == 0, "sale exit %s: %s" % (code, err))
            f.check("unwritable folder", any(fr.cmd == 0x14 and fr.error == 0 for fr in sim.frames()),
                    "the payment reached the register")

            # The user's switch, by tavro-cli.
            user = os.path.join(work, "user")
            code, out, _ = tools.cli(["log", "on", windows_path(user)])
            f.check("log on", code == 0 and "log: on (the current user's setting), files in "
                    + windows_path(user) in out, "log on: %s" % out)
            code, out, _ = tools.cli(["log", "status"])
            f.check("log status", code == 0 and out.startswith("log: on"), "status: %s" % out)
            code, out, err = tools.cli(["--port", sim.port, "feed"])
            # Other programs of the prefix may log there too while it is on.
            on_lines = [l for l in log_lines(user) if " COM%d " % sim.port in l]
            f.check("log on", code == 0 and any(" name=Feed " in l for l in on_lines),
                    "feed (exit %s, %s%s) logged in the user's folder: %s" % (code, out, err, on_lines))
            code, out, _ = tools.cli(["log", "off"])
            f.check("log off", code == 0 and out.strip() == "log: off", "log off: %s" % out)
            shutil.rmtree(user, ignore_errors=True)
            code, _, _ = tools.cli(["--port", sim.port] + SALE)
            f.check("log off", code == 0 and not os.path.exists(user),
                    "no file with the log off (exit %s)" % code)
            code, _, err = tools.cli(["log", "sideways"])
            f.check("log usage", code == 2 and "unknown switch" in err, "bad switch: %s" % err)

        # Two objects, two ports, two threads, one process.
        with tools.simulator() as a, tools.simulator() as b:
            folder = os.path.join(work, "threads")
            rounds = 20
            code, out, err = tools.run(tools.args.threads, [a.port, b.port, rounds],
                                       {"VUDADAZA_LOG": windows_path(folder)})
            f.check("threads", code == 0, "log_threads exit %s: %s" % (code, err))
            lines = log_lines(folder)
            parsed = events(lines)
            f.check("threads", all(parsed), "whole lines only: %s" % [l for l, e in zip(lines, parsed) if not e][:3])
            for sim in (a, b):
                logged = exchanges(lines, sim.port)
                f.check("threads", all(logged) and len(logged) == len(sim.frames()),
                        "COM%d: %d exchange lines for %d requests" % (sim.port, len(logged), len(sim.frames())))
                failures = [e for e in parsed if e and e[1] == str(sim.port) and e[3].startswith("failure code=24 ")]
                f.check("threads", len(failures) == rounds, "COM%d: %d failures logged" % (sim.port, len(failures)))
            tids = {e[0] for e in parsed if e and e[3].startswith("exchange ")}
            f.check("threads", len(tids) == 2, "two threads wrote: %s" % tids)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return f


class SilentPort:
    """A COM port with a line behind it and nobody listening."""

    def __init__(self, prefix, ports):
        self.master, slave = pty.openpty()
        self.slave_name = os.ttyname(slave)
        self.slave = slave
        dosdevices = os.path.join(prefix, "dosdevices")
        self.port, self.link = _reserve_port(dosdevices, self.slave_name, ports)

    def close(self):
        if self.link and os.path.islink(self.link):
            os.unlink(self.link)
        os.close(self.master)
        os.close(self.slave)


def run_find(tools):
    f = Failures()
    silent = []
    try:
        with tools.simulator(ports=FIND_PORTS, extra_args=["--strict-speed"]) as slow, \
                tools.simulator(ports=FIND_PORTS, extra_args=["--strict-speed", "--baud", "19200",
                                                              "--serial", "ТС00000002"]) as fast:
            silent = [SilentPort(tools.prefix, FIND_PORTS) for _ in range(2)]
            first, last = FIND_PORTS[0], FIND_PORTS[-1]
            code, out, err = tools.cli(["find", "--ports", "%d-%d" % (first, last), "--baud", "9600,19200"],
                                       timeout=120)
            found = [l for l in out.splitlines() if l.startswith("found ")]
            expected = sorted([
                "found COM%d at 9600: serial 'ТС00000001', fiscal '3600000001', firmware 'ЖМ-01', "
                "protocol level 1" % slow.port,
                "found COM%d at 19200: serial 'ТС00000002', fiscal '3600000001', firmware 'ЖМ-01', "
                "protocol level 1" % fast.port], key=lambda l: int(l.split()[1][3:]))
            f.check("find", code == 0, "exit %s: %s" % (code, err))
            f.check("find", found == expected, "found:\n  %s\nexpected:\n  %s" % ("\n  ".join(found), "\n  ".join(expected)))
            # Not a console: one plain progress line a try.
            for s in silent:
                for baud in (9600, 19200):
                    f.check("find progress", "trying COM%d at %d" % (s.port, baud) in err.splitlines(),
                            "progress for COM%d at %d: %s" % (s.port, baud, err))
            # The fast register heard the slow try as noise and answered nothing.
            f.check("find", [fr.fields.get("baud") for fr in fast.frames()] == ["9600", "19200"],
                    "the 19200 register was asked at 9600 then 19200: %s" % fast.frames())
            # Ctrl+C in the middle of a silent port: the scan ends through the
            # tool's own exit path (which closes the port) instead of trying
            # the other speeds. Wine may hand the event over only once the
            # wait in progress ends, so up to two tries of 3 s may pass.
            quiet = silent[0].port
            code, err, waited = tools.interrupted(["find", "--ports", "%d-%d" % (quiet, quiet)],
                                                  "trying COM%d at 9600" % quiet)
            f.check("find ctrl+c", code == 1 and "tavro-cli: find stopped; 0 register(s) found" in err,
                    "exit %s: %s" % (code, err))
            f.check("find ctrl+c", waited < 2 * 3.0 + 2.0, "stopped %.1f s after Ctrl+C" % waited)
        code, _, err = tools.cli(["find", "--ports", "9-3"])
        f.check("find usage", code == 2 and "--ports" in err, "reversed range: %s" % err)
        code, _, err = tools.cli(["find", "--baud", "9600,4800"])
        f.check("find usage", code == 2 and "--baud" in err, "unknown speed: %s" % err)
    finally:
        for s in silent:
            s.close()
    return f


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=["log", "find"])
    for name in ("wine-run", "sim", "prefix", "cli", "threads"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    tools = Tools(args)
    f = run_log(tools) if args.group == "log" else run_find(tools)
    print("%s: %d failure(s)" % (args.group, f.count))
    return 1 if f.count else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""End-to-end cases of tavro-cli: the real tool under Wine against the
register simulator on a pty. Each case checks what reached the register
(the simulator's record of request frames) and what the technician saw
(exit code, standard output, standard error).

usage: cli_cases.py GROUP WINE_RUN SIM WINEPREFIX TAVRO_CLI
GROUP is one of: usage, exchange, faults.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from simharness import Simulator, run_windows  # noqa: E402


def frame(seq, cmd, data=b""):
    """A request as the driver must write it: stuffed, with its checksum."""
    body = bytes([seq, cmd]) + data
    checksum = (-sum(body)) & 0xFF
    stuffed = b"".join(b"\x10\x10" if b == 0x10 else bytes([b]) for b in body + bytes([checksum]))
    return b"\x10\x02" + stuffed + b"\x10\x03"


FIRST_SEQ = 15  # every invocation starts a fresh driver

# name, arguments after --port N, expected exit code, expected request frames
# (command, data) in order, patterns for stdout, patterns for stderr, and
# the raw bytes of the first request when the case checks them byte for byte.
EXCHANGE_CASES = [
    ("feed", ["feed"], 0, [(0x0E, b"")], [], [],
     bytes.fromhex("10020F0EE31003")),
    ("drawer", ["drawer"], 0, [(0x1D, b"")], [], [], None),
    ("x-report", ["x-report", "0"], 0, [(0x09, b"\x00\x00")], [], [],
     frame(FIRST_SEQ, 0x09, b"\x00\x00")),
    # The register knows password 0 only: a wrong one is its error byte 21.
    ("x-report wrong password", ["x-report", "0x1234"], 1, [(0x09, b"\x34\x12")], [],
     [r"^tavro-cli: x-report failed: drDeviceError, error byte 21$"], frame(FIRST_SEQ, 0x09, b"\x34\x12")),
    ("z-report", ["z-report", "0"], 0, [(0x0D, b"\x00\x00")], [], [], None),
    ("set-time", ["set-time", "123456"], 0, [(0x04, b"\x12\x34\x56")], [], [],
     frame(FIRST_SEQ, 0x04, b"\x12\x34\x56")),
    ("set-date", ["set-date", "311226"], 0, [(0x02, b"\x31\x12\x26")], [], [], None),
    ("display right aligned", ["display", "ABC", "--right"], 0,
     [(0x1B, b"\x01\x14" + b" " * 17 + b"ABC")], [], [], None),
    # ИТОГО in code page 866, on the header line.
    ("display cyrillic header", ["display", "--header", "ИТОГО"], 0,
     [(0x1B, b"\x00\x05\x88\x92\x8E\x83\x8E")], [], [], None),
    ("read-memory", ["read-memory", "0x10", "0x0037", "2"], 0, [(0x1C, b"\x37\x00\x10\x02")],
     [r"^0037:( [0-9A-F]{2}){2}\s+\|..\|$"], [], frame(FIRST_SEQ, 0x1C, b"\x37\x00\x10\x02")),
    ("date", ["date"], 0, [(0x01, b"")], [r"^\d{4}20\d{2}$"], [], None),
    ("time", ["time"], 0, [(0x03, b"")], [r"^\d{6}$"], [], None),
    ("cash-sum", ["cash-sum"], 0, [(0x21, b"")], [r"^-?\d+\.\d\d$"], [], None),
    ("status", ["status"], 0, [(0x00, b"")],
     [r"^serial number: +\S+", r"^fiscal number: +\S+", r"^firmware version: +\S+",
      r"^protocol level: +[012]$", r"^fiscal mode: +(yes|no)$", r"^register flags: +none$"], [], None),
    # Several commands share one connection: the sequence runs on.
    ("two commands", ["feed", "drawer"], 0, [(0x0E, b""), (0x1D, b"")], [], [],
     frame(FIRST_SEQ, 0x0E)),
]

# Firmware versions and the protocol level the status report must show.
FIRMWARE_CASES = [
    ("ЖК-01", "ЖК-01", "2"),
    ("ЖМ-01", "ЖМ-01", "1"),
    ("ЖМ-03", "ЖМ-03", "0"),
    # An old register sends no version at all.
    ("none", "08-01", "0"),
]

# name, arguments after --port N, simulator fault, expected exit code, frames
# the register received, stderr patterns, least seconds the run must take.
FAULT_CASES = [
    ("silence gives no answer", ["feed"], "silence", 1, [(0x0E, b"")],
     [r"^tavro-cli: feed failed: drNoAnswer$"], 3.0),
    ("nak", ["feed"], "nak", 1, [(0x0E, b"")], [r"^tavro-cli: feed failed: drNak$"], 0),
    ("bad checksum", ["drawer"], "badchecksum", 1, [(0x1D, b"")],
     [r"^tavro-cli: drawer failed: drChecksumError$"], 0),
    ("truncated answer", ["drawer"], "truncated", 1, [(0x1D, b"")],
     [r"^tavro-cli: drawer failed: drIncompleteAnswer$"], 3.0),
    ("status bits", ["feed"], "status=0x02 cmd=0x0E", 1, [(0x0E, b"")],
     [r"^tavro-cli: feed failed: drStatusFlags, status 0x02 \(sfTavroOutOfPaper\)$"], 0),
    ("error byte and status bits", ["z-report", "0"], "error=41 status=0x21 cmd=0x0D", 1, [(0x0D, b"\x00\x00")],
     [r"^tavro-cli: z-report failed: drDeviceError, error byte 41, status 0x21 "
      r"\(sfTavroNotReady sfTavroSessionToLong\)$"], 0),
    ("device error byte", ["x-report", "1"], "error=21 cmd=0x09", 1, [(0x09, b"\x01\x00")],
     [r"^tavro-cli: x-report failed: drDeviceError, error byte 21$"], 0),
    ("error stops the run", ["feed", "x-report", "1", "drawer"], "error=21 cmd=0x09", 1,
     [(0x0E, b""), (0x09, b"\x01\x00")],
     [r"^tavro-cli: command 2 \(x-report\) failed: drDeviceError, error byte 21$"], 0),
]

# Bad command lines: a usage message, exit code 2, nothing sent.
USAGE_CASES = [
    ("no port", ["feed"], r"--port is missing"),
    ("port not a number", ["--port", "x1", "feed"], r"--port 'x1' is not a number"),
    ("port out of range", ["--port", "256", "feed"], r"--port '256' is out of range"),
    ("baud not supported", ["--port", "{port}", "--baud", "14400", "feed"], r"--baud '14400'"),
    ("no command", ["--port", "{port}"], r"no command given"),
    ("unknown command", ["--port", "{port}", "print-money"], r"unknown command 'print-money'"),
    ("missing argument", ["--port", "{port}", "x-report"], r"x-report needs PASS"),
    ("password not a number", ["--port", "{port}", "x-report", "12a"], r"x-report PASS '12a' is not a number"),
    ("password too big", ["--port", "{port}", "z-report", "65536"], r"out of range 0\.\.65535"),
    ("negative password", ["--port", "{port}", "z-report", "-1"], r"is not a number"),
    ("time with letters", ["--port", "{port}", "set-time", "12ab56"], r"six digits HHMMSS"),
    ("time short", ["--port", "{port}", "set-time", "1234"], r"six digits HHMMSS"),
    ("hour 24", ["--port", "{port}", "set-time", "240000"], r"not a time of day"),
    ("month 13", ["--port", "{port}", "set-date", "011326"], r"not a date"),
    ("memory area refused", ["--port", "{port}", "read-memory", "0x19", "0", "1"], r"not a memory area"),
    ("memory count 0", ["--port", "{port}", "read-memory", "0x10", "0", "0"], r"out of range 1\.\.127"),
    ("memory count 128", ["--port", "{port}", "read-memory", "0x10", "0", "128"], r"out of range 1\.\.127"),
    ("display too long", ["--port", "{port}", "display", "A" * 21], r"longer than 20 characters"),
    ("display not in code page", ["--port", "{port}", "display", "日本"], r"cannot print"),
    ("valid command then bad one", ["--port", "{port}", "feed", "x-report"], r"x-report needs PASS"),
]


class Run:
    def __init__(self, wine_run, sim, prefix, cli):
        self.wine_run, self.sim, self.prefix, self.cli = wine_run, sim, prefix, cli
        self.failures = []

    def check(self, name, condition, detail):
        if not condition:
            self.failures.append(f"{name}: {detail}")

    def cli_run(self, args, timeout=60):
        return run_windows(self.wine_run, self.cli, args, timeout=timeout)

    def check_output(self, name, text, patterns, label):
        lines = text.splitlines()
        for pattern in patterns:
            self.check(name, any(re.search(pattern, line) for line in lines),
                       f"{label} has no line matching {pattern!r}:\n{text}")

    def check_frames(self, name, sim, expected):
        got = [(f.cmd, bytes(f.data)) for f in sim.frames()]
        self.check(name, got == expected, f"frames {fmt(got)} != {fmt(expected)}")
        return sim.frames()

    def exchange(self):
        with Simulator(self.sim, self.prefix) as sim:
            for name, args, rc, frames, out, err, raw in EXCHANGE_CASES:
                sim.clear_frames()
                code, stdout, stderr = self.cli_run(["--port", str(sim.port)] + args)
                self.check(name, code == rc, f"exit code {code} != {rc}; stderr: {stderr}")
                got = self.check_frames(name, sim, frames)
                if raw is not None and got:
                    self.check(name, bytes(got[0].raw) == raw,
                               f"raw request {bytes(got[0].raw).hex(' ')} != {raw.hex(' ')}")
                self.check_output(name, stdout, out, "stdout")
                self.check_output(name, stderr, err, "stderr")
            # The report reached the paper, and the display its line.
            tape = sim.tape()
            self.check("x-report tape", "X-ОТЧЕТ" in tape, "the tape shows no X report:\n" + tape)
            for line in ("|" + " " * 17 + "ABC|", "|ИТОГО|"):
                self.check("display tape", line in tape, f"the display line {line} is missing:\n" + tape)
        for firmware, shown, level in FIRMWARE_CASES:
            name = f"status of firmware {firmware}"
            with Simulator(self.sim, self.prefix, firmware=firmware) as sim:
                code, stdout, stderr = self.cli_run(["--port", str(sim.port), "status"])
                self.check(name, code == 0, f"exit code {code}; stderr: {stderr}")
                self.check_output(name, stdout, [rf"^firmware version: +{shown}$",
                                                 rf"^protocol level: +{level}$"], "stdout")
        # The identity and the status bits as the register reports them.
        name = "status of a fiscalised register with paper out"
        with Simulator(self.sim, self.prefix, extra_args=["--serial", "АБ12345678", "--fiscal-number",
                                                          "9900000077", "--fiscal"]) as sim:
            sim.set("paper", "out")
            code, stdout, stderr = self.cli_run(["--port", str(sim.port), "status"])
            self.check(name, code == 0, f"exit code {code}; stderr: {stderr}")
            self.check_output(name, stdout, [r"^serial number: +АБ12345678$", r"^fiscal number: +9900000077$",
                                             r"^fiscal mode: +yes$", r"^register flags: +sfTavroOutOfPaper$"],
                              "stdout")

    def faults(self):
        for name, args, fault, rc, frames, err, least in FAULT_CASES:
            with Simulator(self.sim, self.prefix) as sim:
                sim.fault(fault)
                started = time.monotonic()
                code, stdout, stderr = self.cli_run(["--port", str(sim.port)] + args)
                elapsed = time.monotonic() - started
                self.check(name, code == rc, f"exit code {code} != {rc}; stderr: {stderr}")
                self.check_frames(name, sim, frames)
                self.check_output(name, stderr, err, "stderr")
                self.check(name, elapsed >= least, f"took {elapsed:.2f} s, less than {least} s")
        # A port nobody serves: the open fails with one clear line.
        code, stdout, stderr = self.cli_run(["--port", "254", "feed"])
        self.check("closed port", code == 1, f"exit code {code}; stderr: {stderr}")
        self.check_output("closed port", stderr, [r"^tavro-cli: cannot open COM254: drPortOpenFailed$"], "stderr")

    def usage(self):
        code, stdout, stderr = self.cli_run(["--help"])
        self.check("help", code == 0, f"exit code {code}")
        self.check_output("help", stdout, [r"^usage: tavro-cli --port N", r"^  read-memory AREA ADDR COUNT"],
                          "stdout")
        with Simulator(self.sim, self.prefix) as sim:
            for name, args, pattern in USAGE_CASES:
                sim.clear_frames()
                args = [a.replace("{port}", str(sim.port)) for a in args]
                code, stdout, stderr = self.cli_run(args)
                self.check(name, code == 2, f"exit code {code} != 2; stderr: {stderr}")
                self.check_output(name, stderr, [pattern, r"^usage: tavro-cli"], "stderr")
                self.check(name, sim.frames() == [], "a request was sent for a bad command line")


def fmt(frames):
    return "[" + ", ".join(f"{cmd:02X}:{data.hex(' ')}" for cmd, data in frames) + "]"


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    group, wine_run, sim, prefix, cli = sys.argv[1:]
    run = Run(wine_run, sim, prefix, cli)
    getattr(run, group)()
    for failure in run.failures:
        print("FAIL " + failure)
    print(f"{group}: {len(run.failures)} failure(s)")
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())

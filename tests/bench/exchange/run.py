#!/usr/bin/env python3
"""Runs the exchange benchmark against the simulator paced like a real line
at 9600 baud and prints, per exchange, the time it took divided by the wire
time of its bytes (request + answer bytes x 10 bits / 9600). The simulator
paces only its answers, so the "line" column adds the request's wire time
back as a real line would charge it; "overhead" is the time beyond the
paced answer (exchange_bench.cpp says more). Then it prints the exchanges
of a sales receipt and of a cash in through the fiscal printer object next
to the requests the register itself needs for them. A last run has the
simulator stay silent and prints what that costs per request: the driver's
one-byte time-out, once for a status read and twice for an item line the
register did not take followed by the status re-read. The runs with an
answering register also set the driver's exchange log against no log, in
the same run, and print the ratio. A TCP run maps a port number to the
simulator listening on loopback TCP and sets the driver's time per status
exchange against a raw Winsock client's round trip in the same run.

usage: run.py [WINDOWS_BUILD_DIR] [REPEATS]
  WINDOWS_BUILD_DIR defaults to build/win64 of this checkout.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

top = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
sys.path.insert(0, os.path.join(top, "tests", "e2e"))
from simharness import Simulator, run_windows  # noqa: E402

BAUD = 9600
# A port number no till of the prefix uses: mapped to the simulator for the
# TCP run, unmapped after it.
TCP_PORT_NUMBER = 251
LISTENING = re.compile(r"^tavro-sim: listening on (\S+):(\d+) ", re.M)


def run_tcp(sim, prefix, wine_run, bench, cli, repeats):
    """The network line: driver against raw client, same simulator, same run."""
    with Simulator(sim, prefix, extra_args=["--tcp", "0"]) as simulator:
        found = None
        for _ in range(100):
            found = LISTENING.search(simulator.log())
            if found:
                break
            time.sleep(0.05)
        if not found:
            print("run.py: the simulator did not say where it listens", file=sys.stderr)
            return 1
        address = "127.0.0.1:%s" % found.group(2)
        run_windows(wine_run, cli, ["port", "map", str(TCP_PORT_NUMBER), address])
        try:
            code, out, err = run_windows(wine_run, bench, ["tcp", str(TCP_PORT_NUMBER), address,
                                                           str(repeats)], timeout=3600)
        finally:
            run_windows(wine_run, cli, ["port", "unmap", str(TCP_PORT_NUMBER)])
        sys.stdout.write(out)
        sys.stderr.write(err)
        return code if code is not None else 1


def cache_value(build, name):
    """A setting of the build tree as CMake keeps it (the tree's own Wine
    prefix and locale); None when the tree has none."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as cache:
            for line in cache:
                key, _, value = line.rstrip("\n").partition("=")
                if key.split(":", 1)[0] == name:
                    return value
    except OSError:
        pass
    return None


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build", "win64"))
    repeats = sys.argv[2] if len(sys.argv) > 2 else "20"
    wine_run = os.path.join(build, "wine-run")
    bench = os.path.join(build, "bin", "exchange_bench.exe")
    prefix, locale = cache_value(build, "TAVRO_WINEPREFIX"), cache_value(build, "TAVRO_LOCPATH")
    sim = os.path.join(build, "..", "host", "sim", "tavro-sim")
    cli = os.path.join(build, "bin", "tavro-cli.exe")
    if prefix is None or locale is None:
        print(f"run.py: {build} is not a configured Windows tree; build first", file=sys.stderr)
        return 2
    for path in (wine_run, bench, sim, cli):
        if not os.path.exists(path):
            print(f"run.py: {path} is missing; build first", file=sys.stderr)
            return 2
    session = os.path.join(top, "cmake", "wine-session.sh")
    subprocess.run([session, "start", prefix, locale], check=True)
    # The simulator paces its answers like a 9600 baud line; a report first
    # "prints" for a while (SYN bytes keep the line alive), so it runs once
    # with the simulator's printing time and once without it.
    runs = [("simulator defaults (a report prints for 600 ms)", [], []),
            ("reports without printing time (--report-ms 0)", ["--report-ms", "0"], []),
            ("a silent register (--fault 'silence count=always')",
             ["--fault", "silence count=always"], ["silent"])]
    rc = 0
    try:
        for title, extra, mode in runs:
            print(f"== {title}")
            # Silence costs seconds per request: a few runs tell enough.
            count = str(min(int(repeats), 3)) if mode else repeats
            logs = tempfile.mkdtemp(prefix="tavro-bench-log-")
            # The log comparison needs a register that answers.
            last = mode or ["Z:" + logs.replace("/", "\\")]
            try:
                with Simulator(sim, prefix, pace=BAUD, extra_args=extra) as simulator:
                    code, out, err = run_windows(wine_run, bench,
                                                 [str(simulator.port), str(BAUD), count] + last,
                                                 timeout=3600)
            finally:
                shutil.rmtree(logs, ignore_errors=True)
            sys.stdout.write(out)
            sys.stderr.write(err)
            rc = rc or (code if code is not None else 1)
        print("== the network line: loopback TCP, the simulator unpaced")
        rc = rc or run_tcp(sim, prefix, wine_run, bench, cli, max(int(repeats) * 10, 200))
        return rc
    finally:
        subprocess.run([session, "stop", prefix, locale])


if __name__ == "__main__":
    sys.exit(main())

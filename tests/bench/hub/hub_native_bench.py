#!/usr/bin/env python3
"""The native tavro-hub against tavro-hub.exe under Wine, side by side in
one run, on the same simulators (native tavro-sim on ptys): for 1, 4 and 8
registers, two clients per register post receipts without pacing, each
with a key of its own. Prints per hub and register count the receipts per
second, the hub's own added time per receipt (the client's time less what
the hub says, in Server-Timing, it spent in the register's queue and on
the register), the CPU the hub's process took per 1000 receipts (and,
under Wine, Wine's server process beside it) and the hub's memory after
the run. Checks that every receipt was printed exactly once. A benchmark,
run by hand, never by ctest:

  python3 tests/bench/hub/hub_native_bench.py --sim build/host/sim/tavro-sim \\
      --native-hub build/host/hub/tavro-hub \\
      --wine-run build/win64/wine-run --prefix build/wineprefix64 \\
      --hub build/win64/bin/tavro-hub.exe

Without --wine-run (and its --prefix and --hub) only the native hub runs.
"""
import argparse
import os
import re
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "hub"))
import hubharness  # noqa: E402
from hubharness import Hub, Simulator, note_line, sale, scratch_folder  # noqa: E402

REGISTER_COUNTS = (1, 4, 8)
CLIENTS_PER_REGISTER = 2
RECEIPTS_PER_REGISTER = 100
# COM numbers no test takes (the tests' simulators are on 2..8, the
# console's on 50..53).
PORTS = range(20, 40)
TIMING = re.compile(r"(\w+);dur=([\d.]+)")
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of a process so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def wineserver_of(prefix):
    """The pid of the wineserver that serves `prefix`, or None."""
    wanted = os.path.realpath(prefix)
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % name) as f:
                # wineserver64 on a 64-bit prefix
                if not f.read().strip().startswith("wineserver"):
                    continue
            with open("/proc/%s/environ" % name, "rb") as f:
                env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
        except OSError:
            continue
        if os.path.realpath(env.get(b"WINEPREFIX", b"").decode()) == wanted:
            return int(name)
    return None


def load(hub, registers):
    """Posts the receipts; (wall seconds, samples, failures)."""
    samples, failures = [], []
    lock = threading.Lock()

    def client(register, n):
        c = hub.client()
        for i in range(n, RECEIPTS_PER_REGISTER, CLIENTS_PER_REGISTER):
            started = time.perf_counter()
            answer = c.post("/registers/%s/receipts" % register, sale("Товар %s %d" % (register, i)),
                            key="nbench-%d-%s-%d-%d" % (os.getpid(), register, len(registers), i))
            total = (time.perf_counter() - started) * 1000
            parts = dict((k, float(v)) for k, v in TIMING.findall(answer.headers.get("Server-Timing", "")))
            with lock:
                if answer.status != 200:
                    failures.append(answer)
                else:
                    samples.append((total - parts.get("queue", 0) - parts.get("register", 0),
                                    parts.get("register", 0)))

    threads = [threading.Thread(target=client, args=(r, n)) for r in registers
               for n in range(CLIENTS_PER_REGISTER)]
    started = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.perf_counter() - started, samples, failures


def run(label, wine_run, exe, prefix, count):
    sims = []
    try:
        for _ in range(count):
            sim = Simulator(ARGS.sim, prefix, ports=PORTS)
            sims.append(sim)
            note_line(sim)
        names = {"r%d" % i: sim.port for i, sim in enumerate(sims)}
        with Hub(wine_run, exe, names) as hub:
            # Each register's line is opened before the load.
            hub.client().get("/registers")
            server = wineserver_of(prefix) if wine_run else None
            cpu = cpu_seconds(hub.proc.pid)
            server_cpu = cpu_seconds(server) if server else 0.0
            wall, samples, failures = load(hub, list(names))
            cpu = cpu_seconds(hub.proc.pid) - cpu
            server_cpu = (cpu_seconds(server) - server_cpu) if server else None
            memory = rss_mb(hub.proc.pid)
        once = True
        for i, sim in enumerate(sims):
            tape = sim.tape()
            once = once and all(len(re.findall(r"\nТовар r%d %d\n" % (i, n), tape)) == 1
                                for n in range(RECEIPTS_PER_REGISTER))
    finally:
        for sim in sims:
            sim.close()
    added = sorted(s[0] for s in samples)
    receipts = len(added)
    line = "%-6s %d register(s): %4.0f receipts/s, register %.2f ms, hub's added time median %.2f ms " \
           "(95th %.2f ms), CPU %.2f s per 1000 receipts" % (
               label, count, receipts / wall, statistics.median(s[1] for s in samples),
               statistics.median(added), added[int(receipts * 0.95) - 1], cpu * 1000 / receipts)
    if server_cpu is not None:
        line += " (+ wineserver %.2f s)" % (server_cpu * 1000 / receipts)
    line += ", memory %.1f MB; %d failed; each printed once: %s" % (memory, len(failures), once)
    print(line, flush=True)
    return once and not failures


def main():
    global ARGS, RECEIPTS_PER_REGISTER
    p = argparse.ArgumentParser()
    p.add_argument("--sim", required=True)
    p.add_argument("--native-hub", required=True)
    p.add_argument("--receipts-per-register", type=int, default=RECEIPTS_PER_REGISTER,
                   help="625 makes the 8-register run 5,000 receipts (the memory after them)")
    for name in ("--wine-run", "--prefix", "--hub"):
        p.add_argument(name)
    ARGS = p.parse_args()
    RECEIPTS_PER_REGISTER = ARGS.receipts_per_register
    good = True
    native_prefix = scratch_folder("tavro-bench-lines-")
    for count in REGISTER_COUNTS:
        # The two hubs take turns at each size, so that a busy moment of
        # the machine does not fall on one of them only.
        hubharness.configure(native=True)
        hubharness.LINES.clear()
        good = run("native", None, ARGS.native_hub, native_prefix, count) and good
        if ARGS.wine_run:
            hubharness.configure(native=False)
            good = run("wine", ARGS.wine_run, ARGS.hub, ARGS.prefix, count) and good
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())

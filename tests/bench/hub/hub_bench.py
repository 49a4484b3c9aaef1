#!/usr/bin/env python3
"""Load run of tavro-hub.exe: 4 clients post 200 receipts in all, without
pacing, to 2 registers on the simulator, each with a key of its own.
Checks that every receipt was printed exactly once and prints the hub's
own added time per receipt: the client's time less what the hub says
(Server-Timing) it spent waiting in the register's queue and on the
register itself. A benchmark, run by hand, never by ctest:

  python3 tests/bench/hub/hub_bench.py --wine-run build/win64/wine-run \\
      --sim build/host/sim/tavro-sim --prefix build/wineprefix64 \\
      --hub build/win64/bin/tavro-hub.exe
"""
import argparse
import os
import re
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "hub"))
from hubharness import Hub, Simulator, sale  # noqa: E402

CLIENTS = 4
RECEIPTS = 200
TIMING = re.compile(r"(\w+);dur=([\d.]+)")


def main():
    p = argparse.ArgumentParser()
    for name in ("--wine-run", "--sim", "--prefix", "--hub"):
        p.add_argument(name, required=True)
    args = p.parse_args()
    with Simulator(args.sim, args.prefix) as a, Simulator(args.sim, args.prefix) as b, \
            Hub(args.wine_run, args.hub, {"a": a.port, "b": b.port}) as hub:
        samples, failures = [], []
        lock = threading.Lock()

        def client(n):
            c = hub.client()
            for i in range(n, RECEIPTS, CLIENTS):
                register = "a" if i % 2 == 0 else "b"
                started = time.perf_counter()
                answer = c.post("/registers/%s/receipts" % register, sale("Товар %d" % i),
                                key="bench-%d-%d" % (os.getpid(), i))
                total = (time.perf_counter() - started) * 1000
                parts = dict((k, float(v)) for k, v in TIMING.findall(answer.headers.get("Server-Timing", "")))
                with lock:
                    if answer.status != 200:
                        failures.append(answer)
                    else:
                        samples.append((total, parts.get("queue", 0), parts.get("register", 0)))

        started = time.perf_counter()
        threads = [threading.Thread(target=client, args=(n,)) for n in range(CLIENTS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        wall = time.perf_counter() - started
        tapes = a.tape() + b.tape()
        once = all(len(re.findall(r"\nТовар %d\n" % i, tapes)) == 1 for i in range(RECEIPTS))
        printed = int(a.state()["sales_number"]) + int(b.state()["sales_number"])
    added = [total - queue - register for total, queue, register in samples]
    print("receipts: %d ok, %d failed; printed %d; each exactly once: %s" %
          (len(samples), len(failures), printed, once))
    print("wall time %.1f s, %.1f receipts/s" % (wall, len(samples) / wall))
    if samples:
        print("client time per receipt: median %.1f ms" % statistics.median(s[0] for s in samples))
        print("register time per receipt: median %.1f ms" % statistics.median(s[2] for s in samples))
        print("hub's added time per receipt: median %.1f ms, 95th percentile %.1f ms" %
              (statistics.median(added), sorted(added)[int(len(added) * 0.95) - 1]))
    return 0 if once and not failures and printed == RECEIPTS else 1


if __name__ == "__main__":
    sys.exit(main())

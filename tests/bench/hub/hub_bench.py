#!/usr/bin/env python3
"""Load run of tavro-hub.exe: 4 clients post 200 receipts in all, without
pacing, to 2 registers on the simulator, each with a key of its own.
Checks that every receipt was printed exactly once and prints the hub's
own added time per receipt: the client's time less what the hub says
(Server-Timing) it spent waiting in the register's queue and on the
register itself, and what each receipt cost on the line: the exchanges
with the register and the bytes both ways (the simulator's record of
frames), against what a direct client sends for the same receipt (an item
line, a payment and the status read after it). `--pace 9600` runs the
simulators at the speed of a real line, where the line's time is most of a
receipt's. Then one client asks the same on a connection it
keeps and on a new connection each time (a browser keeps its
connections), and posts receipts both ways. A benchmark, run by hand,
never by ctest:

  python3 tests/bench/hub/hub_bench.py --wine-run build/win64/wine-run \\
      --sim build/host/sim/tavro-sim --prefix build/wineprefix64 \\
      --hub build/win64/bin/tavro-hub.exe
"""
import argparse
import http.client
import json
import os
import re
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "hub"))
from hubharness import TOKEN, Hub, Simulator, sale  # noqa: E402

CLIENTS = 4
RECEIPTS = 200
TIMING = re.compile(r"(\w+);dur=([\d.]+)")
LATENCY_ROUNDS = 40


def latency(port, method, path, body_of=None, reuse=True):
    """Median milliseconds of one request, on one kept connection or on a
    new one each time."""
    times = []
    conn = None
    for i in range(LATENCY_ROUNDS):
        if conn is None or not reuse:
            if conn is not None:
                conn.close()
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        headers = {"Authorization": "Bearer " + TOKEN}
        body = None
        if body_of:
            body = json.dumps(body_of(i)).encode("utf-8")
            headers.update({"Content-Type": "application/json", "Idempotency-Key": "lat-%d-%s-%d" %
                            (os.getpid(), reuse, i)})
        started = time.perf_counter()
        conn.request(method, path, body=body, headers=headers)
        answer = conn.getresponse()
        answer.read()
        times.append((time.perf_counter() - started) * 1000)
        if answer.status != 200 or answer.getheader("Connection", "").lower() == "close":
            conn.close()
            conn = None
    if conn is not None:
        conn.close()
    return statistics.median(times)


def print_latencies(port):
    for label, method, path, body_of in (
            ("GET /errors (the hub alone)", "GET", "/errors", None),
            ("GET /registers/a/status", "GET", "/registers/a/status", None),
            ("POST /registers/a/receipts", "POST", "/registers/a/receipts",
             lambda i: sale("Связь %d" % i))):
        kept = latency(port, method, path, body_of, reuse=True)
        new = latency(port, method, path, body_of, reuse=False)
        print("%s: median %.1f ms on a kept connection, %.1f ms on a new one" % (label, kept, new))


def main():
    p = argparse.ArgumentParser()
    for name in ("--wine-run", "--sim", "--prefix", "--hub"):
        p.add_argument(name, required=True)
    p.add_argument("--pace", type=int, help="answer at the speed of a line of this many baud")
    args = p.parse_args()
    with Simulator(args.sim, args.prefix, pace=args.pace) as a, \
            Simulator(args.sim, args.prefix, pace=args.pace) as b, \
            Hub(args.wine_run, args.hub, {"a": a.port, "b": b.port}) as hub:
        samples, failures = [], []
        lock = threading.Lock()
        # The hub's connection to each register is opened before the load.
        hub.client().get("/registers")
        a.clear_frames()
        b.clear_frames()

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
        frames = a.frames() + b.frames()
        print_latencies(hub.port)
    added = [total - queue - register for total, queue, register in samples]
    print("receipts: %d ok, %d failed; printed %d; each exactly once: %s" %
          (len(samples), len(failures), printed, once))
    print("wall time %.1f s, %.1f receipts/s" % (wall, len(samples) / wall))
    if samples:
        print("client time per receipt: median %.1f ms" % statistics.median(s[0] for s in samples))
        print("register time per receipt: median %.1f ms" % statistics.median(s[2] for s in samples))
        print("hub's added time per receipt: median %.1f ms, 95th percentile %.1f ms" %
              (statistics.median(added), sorted(added)[int(len(added) * 0.95) - 1]))
    if printed:
        # A direct client sends one item line and one payment for this
        # receipt, and reads the status once after the payment.
        line_bytes = sum(len(f.raw) + len(f.answer) for f in frames)
        by_command = {}
        for f in frames:
            by_command[f.cmd] = by_command.get(f.cmd, 0) + 1
        # What a direct client sends: these receipts' own item and payment
        # frames, and a status read of the size the hub's took.
        size = lambda f: len(f.raw) + len(f.answer)  # noqa: E731
        statuses = [size(f) for f in frames if f.cmd == 0x00]
        direct = sum(size(f) for f in frames if f.cmd in (0x12, 0x14)) + \
            (statistics.mean(statuses) * printed if statuses else 0)
        print("line per receipt: %.2f exchanges, %.0f bytes both ways; a direct client on an open line: "
              "3 exchanges (the item, the payment and the status after it), %.0f bytes" %
              (len(frames) / printed, line_bytes / printed, direct / printed))
        print("exchanges per receipt by command: " +
              ", ".join("0x%02X %.2f" % (cmd, n / printed) for cmd, n in sorted(by_command.items())))
    return 0 if once and not failures and printed == RECEIPTS else 1


if __name__ == "__main__":
    sys.exit(main())

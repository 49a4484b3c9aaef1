#!/usr/bin/env python3
"""The chain under load, three native hubs with two simulators each on one
nats-server (the end-to-end test's set-up, tests/hub/fleet/fleet_e2e.py):

- orders per second end to end: ORDERS orders on each register of each
  shop published at once, from the first publish to the last outcome at
  the centre (each checked printed once);
- the relay's lag after an outage: the server stopped for --outage
  seconds (300 by default) while one shop's till posts --records receipts
  locally, then the time from the server's start until the centre's
  journal stream holds them all;
- the hub's added time per order: one order at a time, from its publish
  to its outcome at the centre, against the same receipt posted locally
  to the same register (medians).

A benchmark, run by hand, never by ctest:

  python3 tests/bench/fleet/fleet_bench.py --sim build/host/sim/tavro-sim \\
      --hub build/host/hub/tavro-hub --centre build/host/tests/hub/fleet/fleet_centre \\
      --nats-server /usr/sbin/nats-server [--outage 300]
"""
import argparse
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "hub", "fleet"))
from fleet_e2e import REGISTERS, SHOPS, Chain, printed, receipt, scratch_folder, wait_until  # noqa: E402

ORDERS = 20
ROUNDS = 20


def main():
    p = argparse.ArgumentParser()
    for name in ("--sim", "--hub", "--centre", "--nats-server"):
        p.add_argument(name, required=True)
    p.add_argument("--outage", type=float, default=300)
    p.add_argument("--records", type=int, default=1000)
    args = p.parse_args()
    folder = scratch_folder("tavro-fleet-bench-")
    chain = Chain(args, folder)
    try:
        for shop in SHOPS:
            if not wait_until(lambda: "fleet: connected" in chain.hubs[shop].output(), 30):
                raise RuntimeError("hub %s did not reach the centre" % shop)
        doc = os.path.join(folder, "load.json")
        with open(doc, "w") as f:
            json.dump(receipt("Load"), f)

        # Orders per second, all shops at once.
        start = time.monotonic()
        for shop in SHOPS:
            for reg in REGISTERS:
                # Keys are the stream's message ids: one key, one order in
                # the whole chain.
                chain.centre("orders", shop, reg, "load-%s-%s" % (shop, reg), str(ORDERS), doc)
        total = ORDERS * len(SHOPS) * len(REGISTERS)
        done = wait_until(lambda: sum(len(chain.outcomes(s)) for s in SHOPS) >= total, 600, 0.5)
        elapsed = time.monotonic() - start
        once = all(printed(chain.tape(s, r), "Load") == ORDERS for s in SHOPS for r in REGISTERS)
        print("end to end: %d orders on %d registers in %.1f s: %.1f orders/s (%s, each printed once: %s)"
              % (total, len(SHOPS) * len(REGISTERS), elapsed, total / elapsed,
                 "all answered" if done else "NOT all answered", once))

        # The hub's added time per order against a local POST.
        client = chain.hubs["s1"].client()
        local, remote = [], []
        for i in range(ROUNDS):
            t = time.monotonic()
            client.request("POST", "/registers/front/receipts", receipt("Local %d" % i), key="local-%d" % i)
            local.append(time.monotonic() - t)
            t = time.monotonic()
            chain.order("s1", "front", "remote-%d" % i, receipt("Remote %d" % i))
            wait_until(lambda: chain.outcomes("s1", "remote-%d" % i), 60, 0.005)
            remote.append(time.monotonic() - t)
        print("one order at a time: local POST %.0f ms, order to outcome %.0f ms (median of %d): "
              "the fleet adds %.0f ms" % (statistics.median(local) * 1000, statistics.median(remote) * 1000,
                                          ROUNDS, (statistics.median(remote) - statistics.median(local)) * 1000))

        # The relay's lag after an outage.
        before = len(chain.journal("s2"))
        chain.nats.stop()
        client = chain.hubs["s2"].client()
        t = time.monotonic()
        for i in range(args.records):
            client.request("POST", "/registers/%s/receipts" % REGISTERS[i % 2], receipt("Offline"),
                           key="offline-%d" % i)
        posting = time.monotonic() - t
        if posting < args.outage:
            time.sleep(args.outage - posting)
        chain.nats.start()
        t = time.monotonic()
        caught = wait_until(lambda: len(chain.journal("s2")) >= before + args.records, 900, 0.5)
        print("relay: %d records waiting after a %.0f s outage, all at the centre %.1f s after the "
              "server came back (%s)" % (args.records, max(args.outage, posting), time.monotonic() - t,
                                          "complete" if caught else "INCOMPLETE"))
    finally:
        chain.close()


if __name__ == "__main__":
    main()

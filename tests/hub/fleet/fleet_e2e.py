#!/usr/bin/env python3
"""A chain of shops end to end: three native tavro-hub processes, two
register simulators each (on TCP), linked to one nats-server with
JetStream that this test starts on loopback (its store in a scratch
folder). The centre's side is tests/hub/fleet/fleet_centre.

The table of faults, each row an order (or a pair) published at the
centre: the plain case, a duplicate publish of one order, an order for an
unknown register, the link cut in the middle of an order (the server
stopped and started), the server killed and started again on its store,
a register silent for a while, and the hub killed by its PID after
printing and before acknowledging. At the end each order is on its
register's tape once, its outcome reached the centre once, the journal
stream holds each record of each shop once, and tavro-cli fleet status and
the console's fleet table (in Chromium) list every register.

usage: fleet_e2e.py --sim S --hub H --centre C --cli TAVRO-CLI --nats-server N
                   [--console-modules tests/console/node_modules]
"""
import argparse
import json
import os
import re
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import hubharness  # noqa: E402
from hubharness import Failures, Hub, Simulator, scratch_folder  # noqa: E402

CLOSED = "ЧЕК ПРОДАЖИ"
CANCELLED = "ЧЕК АННУЛИРОВАН"
SHOPS = ["s1", "s2", "s3"]
REGISTERS = ["front", "back"]
# The registers' clock, so that nothing here depends on the day of the run.
CLOCK = "15.03.2030 10:00:00"


def printed(tape, name):
    """Closed sales receipts on the tape that carry a line `name`."""
    count = 0
    for block in re.split(r"={10,}", tape):
        if CLOSED in block and CANCELLED not in block and ("\n%s\n" % name) in block:
            count += 1
    return count


def receipt(name):
    return {"kind": "sale", "lines": [{"name": name, "price": 150, "quantity": 1, "tax": 1}],
            "payments": [{"type": "cash", "sum": 0}]}


def wait_until(test, timeout=60, step=0.2):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(step)
    return test()


class NatsServer:
    """nats-server on a loopback port with JetStream in `folder`; stop,
    kill, freeze and start again keep the store."""

    def __init__(self, exe, folder):
        self.exe = exe
        self.folder = folder
        self.port = hubharness.free_port()
        self.config = os.path.join(folder, "server.conf")
        self.proc = None
        self.write_config(True)
        # 2.9 cannot sync every write and refuses the setting: see
        # docs/fleet.md for what that means and what answers it.
        if subprocess.run([exe, "-t", "-c", self.config], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.write_config(False)

    def write_config(self, sync_always):
        with open(self.config, "w") as f:
            f.write("listen: 127.0.0.1:%d\n" % self.port)
            f.write("jetstream {\n  store_dir: \"%s\"\n  max_file_store: 1GB\n  max_memory_store: 64MB\n"
                    % os.path.join(self.folder, "store"))
            if sync_always:
                f.write("  sync_interval: always\n")
            f.write("}\n")

    @property
    def url(self):
        return "nats://127.0.0.1:%d" % self.port

    def start(self):
        log = open(os.path.join(self.folder, "server.log"), "ab")
        self.proc = subprocess.Popen([self.exe, "-c", self.config], stdin=subprocess.DEVNULL,
                                     stdout=log, stderr=subprocess.STDOUT)
        log.close()
        if not wait_until(lambda: self.accepts(), 10, 0.05):
            raise RuntimeError("nats-server did not start")

    def accepts(self):
        import socket
        s = socket.socket()
        try:
            s.connect(("127.0.0.1", self.port))
            return True
        except OSError:
            return False
        finally:
            s.close()

    def end(self, sig):
        if self.proc:
            if sig == signal.SIGKILL:
                os.kill(self.proc.pid, signal.SIGCONT)
            self.proc.send_signal(sig)
            self.proc.wait(30)
            self.proc = None

    def stop(self):
        self.end(signal.SIGTERM)

    def kill(self):
        self.end(signal.SIGKILL)

    def freeze(self):
        os.kill(self.proc.pid, signal.SIGSTOP)

    def thaw(self):
        os.kill(self.proc.pid, signal.SIGCONT)


class Chain:
    def __init__(self, args, folder):
        self.args = args
        self.folder = folder
        self.nats = NatsServer(args.nats_server, folder)
        self.nats.start()
        self.wineprefix = os.path.join(folder, "prefix")
        self.sims = {}
        self.hubs = {}
        hubharness.configure(True, "tcp")
        for shop in SHOPS:
            lines = {}
            for reg in REGISTERS:
                sim = Simulator(args.sim, self.wineprefix, extra_args=["--tcp", "127.0.0.1:0", "--clock", CLOCK])
                m = re.search(r"listening on (127\.0\.0\.1:\d+)", sim.log())
                if not m:
                    raise RuntimeError("the simulator says no TCP port:\n" + sim.log())
                self.sims[(shop, reg)] = sim
                lines[reg] = m.group(1)
            self.hubs[shop] = Hub(None, args.hub, lines, extra={"fleet": {"url": self.nats.url, "shop": shop}},
                                  workdir=scratch_folder("tavro-fleet-hub-"))

    def centre(self, *argv, check=True):
        r = subprocess.run([self.args.centre, self.nats.url] + list(argv), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=60)
        if check and r.returncode != 0:
            raise RuntimeError("fleet_centre %s: %s" % (argv, r.stderr.decode()))
        return r.stdout.decode("utf-8")

    def order(self, shop, reg, key, document):
        path = os.path.join(self.folder, "order.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(document, f, ensure_ascii=False)
        return self.centre("order", shop, reg, key, path).strip()

    def outcomes(self, shop, key=None):
        try:
            found = [json.loads(line) for line in self.centre("outcomes", shop).splitlines() if line]
        except RuntimeError:
            return []
        return [o for o in found if key is None or o.get("key") == key]

    def journal(self, shop):
        try:
            return [json.loads(line) for line in self.centre("journal", shop).splitlines() if line]
        except RuntimeError:
            return []

    def pending(self, shop):
        try:
            return int(self.centre("pending", shop).strip())
        except (RuntimeError, ValueError):
            return -1

    def tape(self, shop, reg):
        return self.sims[(shop, reg)].tape()

    def close(self):
        for hub in self.hubs.values():
            hub.close()
        for sim in self.sims.values():
            sim.close()
        self.nats.kill()


def run(args):
    f = Failures()
    folder = scratch_folder("tavro-fleet-e2e-")
    chain = Chain(args, folder)
    orders = []  # (shop, register, key, name): each must print once

    def place(shop, reg, key, name=None):
        name = name or "Order %s" % key
        orders.append((shop, reg, key, name))
        return chain.order(shop, reg, key, receipt(name))

    def settled(shop, key):
        return wait_until(lambda: len(chain.outcomes(shop, key)) >= 1, 90)

    try:
        for shop in SHOPS:
            f.check("start", wait_until(lambda: "fleet: connected" in chain.hubs[shop].output(), 30),
                    "hub %s did not reach the centre:\n%s" % (shop, chain.hubs[shop].output()))

        # The hub's own status tells how its link is.
        status = chain.hubs["s1"].client().get("/registers/front/status")
        link = (status.json or {}).get("fleet", {})
        f.check("status", wait_until(lambda: (chain.hubs["s1"].client().get("/registers/front/status").json or {})
                                     .get("fleet", {}).get("ready"), 30),
                "the status says no ready link: %s" % link)
        # The plain case, on every register of every shop.
        for shop in SHOPS:
            for reg in REGISTERS:
                place(shop, reg, "%s-%s-1" % (shop, reg))
        for shop, reg, key, _ in list(orders):
            f.check("plain", settled(shop, key), "no outcome for %s" % key)

        # A duplicate publish of one order: the server's duplicate window.
        f.check("duplicate", chain.order("s1", "front", "s1-front-1", receipt("Order s1-front-1")) == "duplicate",
                "the second publish of s1-front-1 was taken as new")

        # An order for a register the shop does not have: refused, acknowledged.
        chain.order("s2", "side", "s2-side-1", receipt("Order s2-side-1"))
        f.check("unknown register", settled("s2", "s2-side-1"), "no outcome for s2-side-1")
        refused = chain.outcomes("s2", "s2-side-1")
        f.check("unknown register", refused and refused[0].get("outcome") == "refused" and
                refused[0].get("error", {}).get("code") == "unknown_register", "outcome: %s" % refused)

        # The link cut mid-order: the register is slow, the server stops
        # while it prints and comes back.
        sim = chain.sims[("s2", "front")]
        sim.fault("delay=2500 cmd=0x14")
        place("s2", "front", "s2-front-cut")
        time.sleep(1.0)
        chain.nats.stop()
        time.sleep(3.0)
        chain.nats.start()
        f.check("link cut", settled("s2", "s2-front-cut"), "no outcome for s2-front-cut")

        # The server killed, started again on its store; orders go on.
        chain.nats.kill()
        chain.nats.start()
        place("s3", "back", "s3-back-restart")
        f.check("server restarted", settled("s3", "s3-back-restart"), "no outcome after the restart")

        # A register silent for a while: its order waits (not acknowledged)
        # and is printed once the register answers again.
        silent = chain.sims[("s3", "front")]
        silent.fault("silence count=always")
        place("s3", "front", "s3-front-silent")
        time.sleep(20)
        f.check("silent register", not chain.outcomes("s3", "s3-front-silent"),
                "an outcome while the register was silent: %s" % chain.outcomes("s3", "s3-front-silent"))
        f.check("silent register", chain.pending("s3") >= 1, "the order was acknowledged while unsettled")
        silent.clear_faults()
        f.check("silent register", settled("s3", "s3-front-silent"), "no outcome once it answered")

        # The hub killed after printing and before acknowledging: the
        # server is frozen while the register prints, the hub dies, and
        # the order comes back to the new hub after the consumer's wait,
        # answered from the journal.
        sim = chain.sims[("s1", "back")]
        sim.fault("delay=2000 cmd=0x14")
        place("s1", "back", "s1-back-killed")
        time.sleep(0.8)
        chain.nats.freeze()
        f.check("hub killed", wait_until(lambda: printed(chain.tape("s1", "back"), "Order s1-back-killed") == 1, 30),
                "the receipt was not printed:\n" + chain.tape("s1", "back"))
        chain.hubs["s1"].kill()
        chain.nats.thaw()
        chain.hubs["s1"].start()
        f.check("hub killed", wait_until(lambda: chain.outcomes("s1", "s1-back-killed"), 200, 1.0),
                "no outcome after the hub came back")

        # Every order once on its tape, its outcome once at the centre.
        for shop, reg, key, name in orders:
            f.check("once", printed(chain.tape(shop, reg), name) == 1,
                    "%s printed %d times" % (key, printed(chain.tape(shop, reg), name)))
            outs = chain.outcomes(shop, key)
            f.check("once", len(outs) == 1 and outs[0].get("outcome") == "closed",
                    "%s outcomes: %s" % (key, outs))
        for shop in SHOPS:
            f.check("acknowledged", wait_until(lambda: chain.pending(shop) == 0, 30),
                    "shop %s has %d orders unacknowledged" % (shop, chain.pending(shop)))

        # The journal stream: each record of each shop once, in order, and
        # every order's record there.
        for shop in SHOPS:
            keys = [k for s, _, k, _ in orders if s == shop]
            stored = wait_until(lambda: (lambda j: j if all(any(m["body"].get("key") == k for m in j)
                                                            for k in keys) else None)(chain.journal(shop)), 60)
            stored = stored or chain.journal(shop)
            ids = [m["id"] for m in stored]
            f.check("journal", len(ids) == len(set(ids)), "shop %s: a record twice: %s" % (shop, ids))
            seqs = [m["body"].get("seq") for m in stored]
            f.check("journal", seqs == sorted(seqs), "shop %s: out of order: %s" % (shop, seqs))
            for k in keys:
                f.check("journal", sum(1 for m in stored if m["body"].get("key") == k) == 1,
                        "shop %s: the record of %s is not there once" % (shop, k))

        # The fleet view from the centre.
        view = subprocess.run([args.cli, "fleet", "status", "--nats", chain.nats.url, "--json"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=30)
        rows = json.loads(view.stdout.decode() or "[]") if view.returncode == 0 else []
        listed = sorted((r["shop"], r["register"]) for r in rows)
        f.check("fleet status", listed == sorted((s, r) for s in SHOPS for r in REGISTERS),
                "tavro-cli fleet status: %s %s" % (listed, view.stderr.decode()))
        f.check("fleet status", all(r["orders_waiting"] == 0 for r in rows), "orders waiting: %s" % rows)
        table = subprocess.run([args.cli, "fleet", "status", "--nats", chain.nats.url], stdout=subprocess.PIPE,
                               timeout=30).stdout.decode()
        f.check("fleet status", table.startswith("SHOP") and "s3" in table, table)

        # The console's fleet table, in Chromium, from a shop's hub.
        if args.console_modules:
            env = dict(os.environ, NODE_PATH=args.console_modules)
            page = subprocess.run(["node", os.path.join(HERE, "fleet_console.js"),
                                   "http://127.0.0.1:%d/" % chain.hubs["s2"].port, hubharness.TOKEN,
                                   str(len(SHOPS) * len(REGISTERS))],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=120)
            shown = json.loads(page.stdout.decode() or "[]") if page.returncode == 0 else []
            f.check("console", shown and shown[0][:3] == ["Shop", "Register", "State"],
                    "the console's table: %s %s" % (shown, page.stderr.decode()[-2000:]))
            body = sorted((r[0], r[1]) for r in shown[1:])
            f.check("console", body == listed, "the console shows %s, tavro-cli %s" % (body, listed))
            f.check("console", all(r[5] == "0" for r in shown[1:]), "orders waiting: %s" % shown)
    finally:
        if f.count:
            for shop, hub in chain.hubs.items():
                print("--- hub %s\n%s" % (shop, hub.output()[-3000:]))
        chain.close()
    return f.exit_code("fleet end-to-end")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--sim", required=True)
    p.add_argument("--hub", required=True)
    p.add_argument("--centre", required=True)
    p.add_argument("--cli", required=True)
    p.add_argument("--nats-server", required=True)
    p.add_argument("--console-modules", help="tests/console/node_modules (playwright-core)")
    sys.exit(run(p.parse_args()))


if __name__ == "__main__":
    main()

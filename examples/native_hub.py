#!/usr/bin/env python3
"""The demo's native step: the Linux simulator on TCP, the native
tavro-hub in front of it (no Wine), and curl posting one receipt with an
Idempotency-Key, then posting it again: the second answer is the first
one's replay and the tape shows the receipt once. The hub is stopped with
SIGTERM, as systemd stops its service.

usage: examples/native_hub.py BUILD
"""
import json
import os
import re
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time

build = sys.argv[1]
sim_path = os.path.join(build, "host", "sim", "tavro-sim")
hub_path = os.path.join(build, "host", "hub", "tavro-hub")
START_TIMEOUT = 20


def wait_for(path, pattern, proc, what):
    """The first match of `pattern` in the file `path` that `proc` writes."""
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        with open(path, encoding="utf-8", errors="replace") as f:
            m = re.search(pattern, f.read())
        if m:
            return m
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    with open(path, encoding="utf-8", errors="replace") as f:
        raise SystemExit("%s did not start:\n%s" % (what, f.read()))


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            return proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            proc.kill()
    return proc.wait()


work = tempfile.mkdtemp(prefix="tavro-demo-")
sim = hub = None
try:
    tape = os.path.join(work, "tape.txt")
    sim_log = os.path.join(work, "sim.log")
    with open(sim_log, "w") as log:
        sim = subprocess.Popen([sim_path, "--tcp", "127.0.0.1:0", "--tape", tape], stdin=subprocess.DEVNULL,
                               stdout=log, stderr=subprocess.STDOUT)
    address = wait_for(sim_log, r"listening on (127\.0\.0\.1:\d+)", sim, "tavro-sim").group(1)
    print(f"simulator on {address}")

    # A token of this run only: the hub takes no request without it.
    token = secrets.token_hex(16)
    config = os.path.join(work, "hub.json")
    with open(os.open(config, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
        json.dump({"listen": "127.0.0.1:0", "token": token, "journal": os.path.join(work, "journal"),
                   "registers": {"front": {"port": address, "baud": 9600}}}, f)
    hub_log = os.path.join(work, "hub.log")
    with open(hub_log, "w") as log:
        hub = subprocess.Popen([hub_path, "--config", config], stdin=subprocess.DEVNULL, stdout=log,
                               stderr=subprocess.STDOUT)
    listen = wait_for(hub_log, r"listening on (127\.0\.0\.1:\d+)", hub, "tavro-hub").group(1)
    print(f"$ tavro-hub --config hub.json      (native, listening on {listen})")

    receipt = {"kind": "sale", "lines": [{"name": "Кофе", "price": 12000, "quantity": 1, "tax": 1}],
               "payments": [{"type": "cash", "sum": 15000}]}
    failed = False
    for title in ("a receipt with its key", "the same post again (a till's retry)"):
        print(f"\n== {title}\n$ curl -X POST http://{listen}/registers/front/receipts "
              f"-H 'Idempotency-Key: demo-1' -d '{json.dumps(receipt, ensure_ascii=False)}'")
        r = subprocess.run(["curl", "-sS", "-X", "POST", f"http://{listen}/registers/front/receipts",
                            "-H", f"Authorization: Bearer {token}", "-H", "Idempotency-Key: demo-1",
                            "-H", "Content-Type: application/json", "--data-binary", json.dumps(receipt),
                            "-w", "\nHTTP %{http_code}\n"],
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        sys.stdout.write(r.stdout + r.stderr)
        failed = failed or r.returncode != 0 or "HTTP 200" not in r.stdout
    print("\n$ kill -TERM tavro-hub")
    code = stop(hub)
    with open(hub_log, encoding="utf-8", errors="replace") as f:
        last = f.read().strip().splitlines()[-1:]
    print("\n".join(last) + f"\n(exit {code})")
    failed = failed or code != 0
    print("\n== the native simulator's paper tape")
    with open(tape, encoding="utf-8", errors="replace") as f:
        printed = f.read()
    print(printed)
    # Posted twice, printed once.
    failed = failed or printed.count("Кофе") != 1
    sys.exit(1 if failed else 0)
finally:
    for proc in (hub, sim):
        if proc:
            stop(proc)
    shutil.rmtree(work, ignore_errors=True)

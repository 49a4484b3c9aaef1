#!/usr/bin/env python3
"""The technician's console end to end: two simulators on ptys linked as
COM ports of the Wine prefix, tavro-hub.exe under Wine (or, with --native,
the native tavro-hub with the same COM numbers mapped to those links in a
ports.conf of its own) with one of them
configured ("front", with its tape file) and the other left for the page to
find, then the browser test (console.test.js, node's test runner with
playwright-core and Debian's Chromium) against the hub's loopback port.

usage: console_e2e.py [--native] [--wine-run W --prefix P] --sim S --hub EXE --tests DIR
                      --screenshots DIR --first-port N [--docs DIR]

With TAVRO_UPDATE_SCREENSHOTS=1 in the environment, a passing run copies
its screenshots into --docs (docs/console, shown by the README): the
checks read text, so the pictures change only when someone asks.

The two simulators take COM N and N+1, which no other test uses, so the
page's search touches nobody else's register; port N+10 is the one the
page maps to the network and removes again.
"""
import argparse
import json
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from simharness import Simulator  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hub"))
import hubharness  # noqa: E402
from hubharness import free_port, host_path, native_env, note_line, program  # noqa: E402

HUB_READY_TIMEOUT = 60.0
BROWSER_TIMEOUT = 600


def wait_for_hub(url, proc, log_path):
    deadline = time.monotonic() + HUB_READY_TIMEOUT
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise RuntimeError("tavro-hub.exe exited with %d:\n%s" % (proc.returncode, open(log_path).read()))
        try:
            with urllib.request.urlopen(url + "/", timeout=2) as answer:
                if answer.status == 200:
                    return
        except (urllib.error.URLError, OSError):
            pass
        time.sleep(0.2)
    raise RuntimeError("tavro-hub.exe not serving after %.0f s:\n%s" % (HUB_READY_TIMEOUT, open(log_path).read()))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--native", action="store_true", help="the native tavro-hub, no Wine")
    for name in ("--sim", "--hub", "--tests", "--screenshots"):
        p.add_argument(name, required=True)
    for name in ("--wine-run", "--prefix"):
        p.add_argument(name)
    p.add_argument("--first-port", type=int, required=True)
    p.add_argument("--docs")
    args = p.parse_args()
    ours = range(args.first_port, args.first_port + 2)
    work = tempfile.mkdtemp(prefix="tavro-console-")
    if args.native:
        hubharness.configure(native=True)
        # The links live in this run's folder, mapped in the hub's ports.conf.
        args.prefix = os.path.join(work, "lines")
    front = Simulator(args.sim, args.prefix, ports=ours)
    note_line(front)
    back = None
    hub = None
    try:
        back = Simulator(args.sim, args.prefix, ports=ours)
        note_line(back)
        token = secrets.token_hex(16)
        listen = free_port()
        config_path = os.path.join(work, "hub.json")
        with open(config_path, "w", encoding="utf-8") as f:
            json.dump({
                "listen": "127.0.0.1:%d" % listen,
                "token": token,
                "journal": host_path(os.path.join(work, "journal")),
                "registers": {"front": {"port": front.port, "baud": 9600,
                                        "tape": host_path(front.tape_path)}},
            }, f, indent=2)
        log_path = os.path.join(work, "hub.log")
        # Natively the log switch and the port map the page changes are
        # the user's files under this run's XDG_CONFIG_HOME.
        env = native_env(work) if args.native else dict(os.environ)
        with open(log_path, "wb") as log:
            hub = subprocess.Popen(program(args.wine_run, args.hub, "--config", host_path(config_path)),
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env)
        url = "http://127.0.0.1:%d" % listen
        wait_for_hub(url, hub, log_path)
        setup = {
            "url": url, "token": token, "config": config_path,
            "findPorts": "%d-%d" % (ours[0], ours[-1]), "mapPort": args.first_port + 10,
            "screenshots": args.screenshots,
            "front": {"port": front.port, "tape": front.tape_path, "control": front.control_path,
                      "frames": front.frames_path},
            "back": {"port": back.port, "tape": back.tape_path, "control": back.control_path},
        }
        setup_path = os.path.join(work, "setup.json")
        with open(setup_path, "w", encoding="utf-8") as f:
            json.dump(setup, f)
        env["TAVRO_CONSOLE_SETUP"] = setup_path
        env["NODE_PATH"] = os.path.join(args.tests, "node_modules")
        rc = subprocess.run(["node", "--test", "--test-concurrency=1",
                             os.path.join(args.tests, "console.test.js")],
                            env=env, cwd=args.tests, timeout=BROWSER_TIMEOUT).returncode
        if rc != 0:
            print("--- hub output ---\n" + open(log_path, encoding="utf-8", errors="replace").read()[-6000:])
        elif args.docs and os.environ.get("TAVRO_UPDATE_SCREENSHOTS") == "1":
            os.makedirs(args.docs, exist_ok=True)
            for name in sorted(os.listdir(args.screenshots)):
                shutil.copy(os.path.join(args.screenshots, name), os.path.join(args.docs, name))
                print("screenshot: docs/console/" + name)
        return rc
    finally:
        if hub is not None and hub.poll() is None:
            hub.terminate()
            try:
                hub.wait(timeout=20)
            except subprocess.TimeoutExpired:
                hub.kill()
                hub.wait()
        for sim in (back, front):
            if sim is not None:
                sim.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
